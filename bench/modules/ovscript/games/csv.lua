function run(n)
	local names = {"apple", "pear", "fig", "plum", "kiwi", "lime", "date", "melon", "grape", "peach", "cherry", "lemon", "mango"}
	local tags = {"fresh", "dry", "ripe", "green", "sour"}
	local fracs = {"0", "25", "5", "75"}
	local s = 0
	local last = ""
	for r = 0, n - 1 do
		local lines = {}
		for j = 0, 19 do
			local k = r * 20 + j
			lines[j + 1] = string.format("%s,%d,%d.%s,%s", names[k % 13 + 1], k % 1000, (k * 7) % 97, fracs[k % 4 + 1], tags[(k * 3) % 5 + 1])
		end
		local batch = table.concat(lines, "\n")
		for line in batch:gmatch("[^\n]+") do
			local f = {}
			for field in line:gmatch("[^,]+") do f[#f + 1] = field end
			local qty = tonumber(f[2])
			local price = tonumber(f[3])
			s = (s + math.floor(price * 4) * qty % 10007 + #f[1]) % 1000003
			if f[1] < last then s = (s + 1) % 1000003 end
			if f[4] == "ripe" then s = (s + 3) % 1000003 end
			last = f[1]
		end
	end
	return s
end
