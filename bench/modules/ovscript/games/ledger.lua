function run(n)
	local accts = {}
	local market = {}
	local goods = {"ore", "fish", "silk", "salt", "wine", "wool"}
	for _, g in ipairs(goods) do market[g] = {name = g, price = 10 + #g, sold = 0} end
	local r = 17
	local s = 0
	for k = 0, n - 1 do
		r = (r * 1103 + 12345) % 32749
		local who = "acct_" .. tostring(r % 50)
		local good = goods[r % 6 + 1]
		local m = market[good]
		local cost = m["price"] * (1 + r % 3)
		if accts[who] ~= nil then accts[who] = accts[who] + cost else accts[who] = cost end
		m["sold"] = m["sold"] + 1
		if m.sold % 7 == 0 then m["price"] = m["price"] + 1 end
		s = (s + accts[who] + m.price) % 1000003
	end
	local t = 0
	for w, v in pairs(accts) do t = (t + v % 1000 + #w) % 1000003 end
	for _, g in ipairs(goods) do t = (t * 3 + market[g]["sold"] + market[g].price) % 1000003 end
	return (s + t) % 1000003
end
