function run(n)
	local path = {}
	local x = 5
	for i = 0, 63 do
		x = (x * 75 + 74) % 65537
		path[i] = {x = x % 400, y = (x >> 5) % 300}
	end
	local count = 40
	local px, py, nxt = {}, {}, {}
	for k = 0, count - 1 do
		px[k], py[k] = path[k].x, path[k].y
		nxt[k] = (k + 1) % 64
	end
	local laps = 0
	for f = 0, n // count - 1 do
		for k = 0, count - 1 do
			local x, y = px[k], py[k]
			local w = path[nxt[k]]
			if x < w.x then x = x + 1 elseif x > w.x then x = x - 1 end
			if y < w.y then y = y + 1 elseif y > w.y then y = y - 1 end
			if x == w.x and y == w.y then
				local j = nxt[k] + 1
				if j == 64 then
					j = 0
					laps = laps + 1
				end
				nxt[k] = j
			end
			px[k], py[k] = x, y
		end
	end
	local s = laps
	for k = 0, count - 1 do
		s = (s * 7 + px[k] * 3 + py[k] + nxt[k]) % 1000003
	end
	return s
end
