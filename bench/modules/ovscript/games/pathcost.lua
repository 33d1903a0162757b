function run(n)
	local w = 40
	local h = 40
	local dx = {1, 0, -1, 0}
	local dy = {0, 1, 0, -1}
	local map = {}
	local rng = 11
	for y = 1, h do
		local row = {}
		for x = 1, w do
			rng = (rng * 1103 + 12345) % 65536
			local r = rng % 10
			if r < 2 then
				row[#row + 1] = 0
			elseif r < 7 then
				row[#row + 1] = 1
			else
				row[#row + 1] = r - 5
			end
		end
		map[#map + 1] = row
	end
	local s = 0
	for turn = 0, n - 1 do
		for k = 1, 24 do
			rng = (rng * 1103 + 12345) % 65536
			local ty = rng % h
			local tx = (rng >> 6) % w
			map[ty + 1][tx + 1] = (map[ty + 1][tx + 1] + 1) % 4
		end
		local sy = (turn * 13) % h
		local sx = (turn * 7) % w
		map[sy + 1][sx + 1] = 1
		local best = {}
		local ring = {}
		for y = 1, h do
			local b = {}
			local g = {}
			for x = 1, w do
				b[#b + 1] = -1
				g[#g + 1] = -1
			end
			best[#best + 1] = b
			ring[#ring + 1] = g
		end
		local open = {}
		open[0] = {sy * w + sx}
		best[sy + 1][sx + 1] = 0
		local c = 0
		local left = 1
		while left > 0 do
			if open[c] ~= nil then
				local i = 0
				while i < #open[c] do
					local at = open[c][i + 1]
					i = i + 1
					left = left - 1
					local y = at // w
					local x = at % w
					if best[y + 1][x + 1] >= c then
						for dir = 1, 4 do
							local nx = x + dx[dir]
							local ny = y + dy[dir]
							if not (nx < 0 or nx >= w or ny < 0 or ny >= h) then
								local m = map[ny + 1][nx + 1]
								if m ~= 0 then
									local nc = c + m
									if best[ny + 1][nx + 1] < 0 or nc < best[ny + 1][nx + 1] then
										best[ny + 1][nx + 1] = nc
										if open[nc] == nil then
											open[nc] = {}
										end
										local o = open[nc]
										o[#o + 1] = ny * w + nx
										left = left + 1
									end
								end
							end
						end
					end
				end
				open[c] = nil
			end
			c = c + 1
		end
		local queue = {sy * w + sx}
		local head = 0
		ring[sy + 1][sx + 1] = 0
		while head < #queue do
			local at = queue[head + 1]
			head = head + 1
			local y = at // w
			local x = at % w
			local d = ring[y + 1][x + 1] + 1
			if x > 0 and map[y + 1][x] > 0 and ring[y + 1][x] < 0 then
				ring[y + 1][x] = d
				queue[#queue + 1] = at - 1
			end
			if x < w - 1 and map[y + 1][x + 2] > 0 and ring[y + 1][x + 2] < 0 then
				ring[y + 1][x + 2] = d
				queue[#queue + 1] = at + 1
			end
			if y > 0 and map[y][x + 1] > 0 and ring[y][x + 1] < 0 then
				ring[y][x + 1] = d
				queue[#queue + 1] = at - w
			end
			if y < h - 1 and map[y + 2][x + 1] > 0 and ring[y + 2][x + 1] < 0 then
				ring[y + 2][x + 1] = d
				queue[#queue + 1] = at + w
			end
		end
		local at = queue[#queue]
		local py = at // w
		local px = at % w
		local steps = 0
		while ring[py + 1][px + 1] > 0 do
			local d = ring[py + 1][px + 1] - 1
			if px > 0 and ring[py + 1][px] == d then
				px = px - 1
			elseif px < w - 1 and ring[py + 1][px + 2] == d then
				px = px + 1
			elseif py > 0 and ring[py][px + 1] == d then
				py = py - 1
			else
				py = py + 1
			end
			steps = steps + 1
			s = (s + best[py + 1][px + 1]) % 1000003
		end
		s = (s * 7 + steps + #queue + c) % 1000003
		for _, row in ipairs(best) do
			local t = 0
			for _, v in ipairs(row) do
				if v > 0 then
					t = t + v
				end
			end
			s = (s * 3 + t) % 1000003
		end
		for y = 1, h do
			local t = 0
			for x = 1, w do
				t = t + ring[y][x]
			end
			s = (s + t * y) % 1000003
		end
	end
	return s
end
