local function trunc(x)
	if x >= 0 then return math.floor(x) else return -math.floor(-x) end
end
function run(n)
	local count = 256
	local px, py, vx, vy, age, hits = {}, {}, {}, {}, {}, {}
	for k = 0, 15 do hits[k] = 0 end
	local ex = {10, -20, 5, 0}
	local ey = {40, 30, 60, 20}
	for i = 0, count - 1 do
		px[i] = ex[i % 4 + 1]; py[i] = ey[i % 4 + 1]
		vx[i] = (i * 7) % 9 - 4; vy[i] = 6 + i % 5
		age[i] = (i % 64) * 0.125
	end
	local gx, gy = 0, -0.25
	for f = 0, n - 1 do
		for i = 0, count - 1 do
			vx[i] = vx[i] + gx; vy[i] = vy[i] + gy
			px[i] = px[i] + vx[i] * 0.125; py[i] = py[i] + vy[i] * 0.125
			age[i] = age[i] + 0.125
			if py[i] < 0 then
				py[i] = -py[i]
				vy[i] = -vy[i] * 0.5
				local h = i % 16
				hits[h] = hits[h] + 1
			end
			if age[i] >= 8.0 then
				local e = (i + f) % 4 + 1
				px[i] = ex[e]; py[i] = ey[e]
				vx[i] = (i * 7 + f) % 9 - 4; vy[i] = 6 + (i + f) % 5
				age[i] = 0.0
			end
		end
	end
	local s = 0
	for i = 0, count - 1 do
		s = (s * 31 + (trunc(px[i] * 64) + 1000000) * 7 + trunc(py[i] * 64) + 1000000 + trunc(age[i] * 8)) % 1000003
	end
	for k = 0, 15 do s = (s * 17 + hits[k]) % 1000003 end
	return s
end
