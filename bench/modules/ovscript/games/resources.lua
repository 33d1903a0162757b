function run(n)
	local res = {}
	for k = 0, 15 do
		res[k] = {name = "res_" .. k}
	end
	local s = 0
	for i = 0, n - 1 do
		res[i & 15].name = "res_" .. (i * 7) % 40
		local want = "res_" .. i % 40
		local found = -1
		for k = 0, 15 do
			if res[k].name == want then
				found = k
				break
			end
		end
		s = (s * 3 + found + 1) % 1000003
	end
	return s
end
