function run(n)
	local w, h = 32, 32
	local cells, next, heat, cool, visits = {}, {}, {}, {}, {}
	local rng = 7
	for y = 1, h do
		local a, b, c, d, v = {}, {}, {}, {}, {}
		for x = 1, w do
			rng = (rng * 1103 + 12345) % 65536
			if (rng >> 4) % 3 == 0 then
				a[x] = 1
			else
				a[x] = 0
			end
			b[x] = 0
			c[x] = 0.0
			d[x] = 0.0
			v[x] = 0
		end
		cells[y], next[y], heat[y], cool[y], visits[y] = a, b, c, d, v
	end
	local s = 0
	for turn = 0, n - 1 do
		for y = 1, h do
			local up = (y + h - 2) % h + 1
			local dn = y % h + 1
			local row = cells[y]
			for x = 1, w do
				local l = (x + w - 2) % w + 1
				local r = x % w + 1
				local k = cells[up][l] + cells[up][x] + cells[up][r] + row[l] + row[r] + cells[dn][l] + cells[dn][x] + cells[dn][r]
				if k == 3 or (k == 2 and row[x] == 1) then
					next[y][x] = 1
				else
					next[y][x] = 0
				end
			end
		end
		cells, next = next, cells
		for i = 1, 6 do
			rng = (rng * 1103 + 12345) % 65536
			cells[rng % h + 1][(rng >> 5) % w + 1] = 1
		end
		for y = 2, h - 1 do
			for x = 2, w - 1 do
				local v = (heat[y - 1][x] + heat[y + 1][x] + heat[y][x - 1] + heat[y][x + 1]) * 0.25
				if cells[y][x] == 1 then
					v = v + 1.0
				end
				cool[y][x] = v * 0.75
			end
		end
		heat, cool = cool, heat
		for y = 1, h do
			for x = 1, w do
				if cells[y][x] == 1 then
					visits[y][x] = visits[y][x] + 1
				end
			end
		end
		local live = {}
		for y = 1, h do
			local row = cells[y]
			for x = 1, w do
				if row[x] == 1 then
					if live[y] == nil then
						live[y] = {}
					end
					local l = live[y]
					l[#l + 1] = x - 1
				end
			end
		end
		local score = 0
		for y = 1, h do
			if live[y] ~= nil then
				for i = 1, #live[y] do
					local x = live[y][i]
					score = score + math.floor(heat[y][x + 1] * 16.0) + x
				end
			end
		end
		s = (s * 7 + score) % 1000003
	end
	for _, row in ipairs(visits) do
		local t = 0
		for _, v in ipairs(row) do
			t = t + v
		end
		s = (s * 3 + t) % 1000003
	end
	return s
end
