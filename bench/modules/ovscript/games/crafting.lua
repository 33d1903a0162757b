function run(n)
	local names = {"wood", "stone", "iron", "rope", "cloth", "glass", "coal", "gold"}
	local recipes, needs, products = {}, {}, {}
	for i = 0, 11 do
		local ings, counts = {}, {}
		for j = 0, i % 3 do
			ings[#ings + 1] = names[(i * 3 + j * 5) % 8 + 1]
			counts[#counts + 1] = 1 + (i + j) % 3
		end
		local p = "item" .. i
		recipes[p] = ings
		needs[p] = counts
		products[#products + 1] = p
	end
	local inv = {}
	for _, nm in ipairs(names) do inv[nm] = 10 end
	local made, s = 0, 0
	for k = 0, n - 1 do
		local g = names[(k * 5) % 8 + 1]
		inv[g] = inv[g] + 2
		local p = products[(k * 7) % 12 + 1]
		local r = recipes[p]
		local c = needs[p]
		local ok = true
		for i, ing in ipairs(r) do
			if not (inv[ing] ~= nil and inv[ing] >= c[i]) then
				ok = false
				break
			end
		end
		if ok then
			for i, ing in ipairs(r) do
				inv[ing] = inv[ing] - c[i]
			end
			if inv[p] ~= nil then inv[p] = inv[p] + 1 else inv[p] = 1 end
			made = made + 1
		end
		s = (s * 3 + inv[g] + made) % 1000003
	end
	return s
end
