function run(n)
	local a = (n // 1000) * 618 + 1
	local d = {}
	local k = 0
	for i = 0, n - 1 do
		k = (k + a) % n
		d[k] = i % 1000
	end
	local s = 0
	local b = (n // 1000) * 382 + 1
	k = 7
	for i = 0, n - 1 do
		k = (k + b) % n
		s = (s + d[k]) % 1000003
	end
	k = 0
	local cnt = n
	for i = 0, n // 2 - 1 do
		k = (k + a) % n
		d[k] = nil
		cnt = cnt - 1
	end
	k = 3
	for i = 0, n - 1 do
		k = (k + b) % n
		local v = d[k]
		if v ~= nil then
			s = (s + v * 3) % 1000003
		end
	end
	return (s + cnt) % 1000003
end
