function run(n)
	local goods = {"salt", "iron", "silk", "spice", "grain", "furs", "glass"}
	local east = {}
	local west = {}
	for i = 0, #goods - 1 do
		local g = goods[i + 1]
		east[g] = {price = 10 + i * 3, stock = 50}
		west[g] = {price = 30 - i * 2, stock = 50}
	end
	local cargo = {}
	for i = 0, #goods - 1 do
		cargo[#cargo + 1] = {good = goods[i + 1], held = 0, paid = 0}
	end
	local gold = 1000
	local profit = 0
	local y = 3
	for k = 0, n - 1 do
		y = (y * 75 + 74) % 65537
		local slot = y % 7
		local c = cargo[slot + 1]
		local g = c.good
		local a = east[g]
		local b = west[g]
		if a.price < b.price then
			if a["stock"] > 0 and gold >= a.price then
				a["stock"] = a["stock"] - 1
				gold = gold - a["price"]
				c["held"] = c["held"] + 1
				c["paid"] = c["paid"] + a.price
				a["price"] = a["price"] + 1
			end
		elseif c["held"] > 0 then
			c["held"] = c["held"] - 1
			gold = gold + b.price
			profit = profit + b["price"]
			b["stock"] = b["stock"] + 1
			if b["price"] > 2 then
				b["price"] = b["price"] - 1
			end
		end
		if y % 13 == 0 then
			a["price"] = 10 + y % 20
			b["price"] = 10 + (y // 20) % 20
		end
	end
	local s = gold % 1000003
	for _, c in ipairs(cargo) do
		s = (s * 31 + c["held"] * 7 + c.paid % 1000) % 1000003
	end
	for _, g in ipairs(goods) do
		s = (s * 3 + east[g].stock + west[g]["price"]) % 1000003
	end
	return (s + profit % 1000003) % 1000003
end
