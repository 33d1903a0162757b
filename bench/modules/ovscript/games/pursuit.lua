function run(n)
	local boids = {}
	local x = 17
	for i = 0, 47 do
		x = (x * 75 + 74) % 65537
		local b = {pos = {x = x % 1000 - 500, y = x % 300}, vel = {x = i % 7 - 3, y = 0}, ahead = nil}
		if i > 0 then b.ahead = boids[i] end
		boids[i + 1] = b
	end
	boids[1].ahead = boids[48]
	for step = 0, n - 1 do
		for _, b in ipairs(boids) do
			local ap, p, v = b.ahead.pos, b.pos, b.vel
			local dx, dy = ap.x - p.x, ap.y - p.y
			if dx > 0 then v.x = v.x + 1 else v.x = v.x - 1 end
			if v.x > 8 then v.x = 8 elseif v.x < -8 then v.x = -8 end
			v.y = v.y - 1
			if dy > 40 then v.y = v.y + 2 end
			if v.y < -20 then v.y = -20 elseif v.y > 20 then v.y = 20 end
			p.x, p.y = p.x + v.x, p.y + v.y
			if p.y < 0 then
				p.y = -p.y
				v.y = -v.y
			end
			if p.x > 500 then p.x = p.x - 1000 elseif p.x < -500 then p.x = p.x + 1000 end
		end
	end
	local s = 0
	for _, b in ipairs(boids) do
		s = (s * 31 + (math.floor(b.pos.x) + 1000) * 7 + math.floor(b.pos.y) * 3 + math.floor(b.vel.x) + math.floor(b.vel.y) + 100) % 1000003
	end
	return s
end
