function run(n)
	local stems = {}
	for i = 0, 199 do
		stems[#stems + 1] = "st" .. tostring((i * 17) % 997) .. "x"
	end
	local seen = {}
	local also = {}
	local s = 0
	for k = 0, n - 1 do
		local a = (k * 7 + k // 1000) % 200
		local b = (k * 11 + k // 200) % 200
		local t = stems[a + 1] .. "-" .. stems[b + 1]
		if seen[t] ~= nil then
			seen[t] = seen[t] + 1
		else
			seen[t] = 1
			also[t] = stems[b + 1] .. "-" .. stems[a + 1]
		end
		local o = also[t]
		if seen[o] ~= nil and seen[o] >= seen[t] then
			s = (s + seen[o] * 3 - seen[t]) % 1000003
		else
			s = (s + 1) % 1000003
		end
	end
	return s
end
