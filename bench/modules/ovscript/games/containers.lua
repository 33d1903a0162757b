local function find(a, n, v)
	for k = 1, n do
		if a[k] == v then return k - 1 end
	end
	return -1
end

function run(n)
	local a, an = {}, 0
	local d, dn = {}, 0
	local s = 0
	for i = 0, n - 1 do
		an = an + 1; a[an] = i % 100
		an = an + 1; a[an] = i % 7
		if an > 64 then
			s = (s + an + find(a, an, i % 7)) % 1000003
			a, an = {}, 0
		end
		if an == 0 then
			s = (s + 1) % 1000003
		end
		local k = i % 50
		if d[k] == nil then dn = dn + 1 end
		d[k] = i
		local h = d[i % 60]
		if h ~= nil then
			s = (s + h % 100) % 1000003
		end
		s = (s + dn) % 1000003
	end
	return s
end
