function run(n)
	local keys = {}
	for i = 0, 999 do keys[i + 1] = "key" .. i end
	local d = {}
	for _, key in ipairs(keys) do d[key] = 0 end
	local s = 0
	for k = 0, n // 1000 - 1 do
		for i = 0, 999 do
			local key = keys[i + 1]
			d[key] = (d[key] + d[keys[(i * 7) % 1000 + 1]] + k) % 1000
		end
		s = (s + d["key500"]) % 1000003
	end
	return s
end
