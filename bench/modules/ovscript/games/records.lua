local function make_item(name, kind, price)
	return {name = name, kind = kind, price = price, count = 0, stock = 8}
end

function run(n)
	local names = {"sword", "shield", "potion", "arrow", "bow", "helm", "ring", "boots", "cloak", "scroll", "gem", "rope", "lamp"}
	local kinds = {"weapon", "armour", "tool"}
	local bag = {}
	for i = 0, 39 do
		bag[i + 1] = make_item(names[i % 13 + 1], kinds[i % 3 + 1], 5 + (i * 7) % 31)
	end
	local totals = {}
	local sold = {}
	local s = 0
	local roll = 11
	for k = 0, n - 1 do
		roll = (roll * 75 + 74) % 65537
		local it = bag[(roll // 16) % 40 + 1]
		if it["stock"] > 0 then
			it["stock"] = it["stock"] - 1
			it["count"] = it["count"] + 1
			local name = it.name
			if totals[name] ~= nil then
				totals[name] = totals[name] + it.price
			else
				totals[name] = it.price
			end
			local kind = it["kind"]
			if sold[kind] ~= nil then
				sold[kind] = sold[kind] + 1
			else
				sold[kind] = 1
			end
		else
			it["stock"] = 4 + (roll // 8) % 9
			it["price"] = it["price"] + 1
		end
		if k % 500 == 0 then
			local line = string.format("%s (%s) x%d at %d", it.name, it.kind, it.count, it.price)
			s = (s + #line * 7) % 1000003
		end
	end
	for _, name in ipairs(names) do
		if totals[name] ~= nil then
			s = (s * 31 + totals[name]) % 1000003
		end
	end
	for _, kind in ipairs(kinds) do
		if sold[kind] ~= nil then
			s = (s * 31 + sold[kind]) % 1000003
		end
	end
	for _, it in ipairs(bag) do
		s = (s * 7 + it["count"] * 3 + it.price) % 1000003
	end
	return s
end
