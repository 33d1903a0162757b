function run(n)
	local names = {}
	for i = 0, 299 do names[i + 1] = "item_" .. ((i * 37) % 1000) .. "_é" end
	local inv = {}
	local s = 0
	for k = 0, n - 1 do
		local name = names[(k * 13) % 300 + 1]
		if inv[name] ~= nil then
			inv[name] = inv[name] + 1
		else
			inv[name] = 1
		end
		local other = names[(k * 7) % 300 + 1]
		if inv[other] ~= nil then
			s = (s + inv[other]) % 1000003
		end
		if name == other then
			s = (s + 3) % 1000003
		end
	end
	return s
end
