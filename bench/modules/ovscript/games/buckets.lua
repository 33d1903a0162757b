function run(n)
	local names = {"wood", "stone", "iron", "gold", "cloth", "food", "oil", "glass"}
	local by_name = {}
	for _, name in ipairs(names) do
		by_name[name] = {}
	end
	local slots = {}
	for i = 1, 16 do
		slots[i] = {}
	end
	local grid = {}
	for y = 1, 16 do
		local row = {}
		for x = 1, 16 do
			row[x] = 0
		end
		grid[y] = row
	end
	local rng = 7
	local s = 0
	for i = 0, n - 1 do
		rng = (rng * 1103 + 12345) % 65536
		local key = names[rng % 8 + 1]
		local b = by_name[key]
		b[#b + 1] = rng % 100
		if rng % 5 == 0 then
			b = by_name[key]
			b[#b + 1] = key
		end
		local l = slots[(rng >> 3) % 16 + 1]
		l[#l + 1] = rng
		local y = (rng >> 4) % 16
		local x = rng % 16
		grid[y + 1][x + 1] = rng % 10
		grid[x + 1][y + 1] = grid[x + 1][y + 1] + 3
		if i % 512 == 511 then
			for _, name in ipairs(names) do
				local list = by_name[name]
				for _, v in ipairs(list) do
					if type(v) == "number" then
						s = (s + v) % 1000003
					else
						s = (s + #v * 7) % 1000003
					end
				end
				by_name[name] = {}
			end
			for j = 1, 16 do
				local bin = slots[j]
				s = (s + #bin * j) % 1000003
				if #bin > 0 then
					s = (s + bin[#bin]) % 1000003
				end
				slots[j] = {}
			end
			for r = 1, 16 do
				local row = grid[r]
				local f = -1
				for c = 1, 16 do
					if row[c] == 9 then
						f = c - 1
						break
					end
				end
				s = (s + #row + f + 1) % 1000003
				for c = 1, 16 do
					s = (s * 3 + grid[r][c]) % 1000003
				end
			end
		end
	end
	return s
end
