function run(n)
	local ps = {}
	for i = 0, 199 do
		ps[#ps + 1] = {x = i * 0.5, y = i * 0.25, vx = (i % 7) * 0.25 - 1.0, vy = (i % 5) * 0.125, life = 1.0 + (i % 11)}
	end
	local dt = 0.015625
	local g = -9.75
	for step = 0, n - 1 do
		for _, p in ipairs(ps) do
			p.vy = p.vy + g * dt
			p.x = p.x + p.vx * dt
			p.y = p.y + p.vy * dt
			if p.y < 0.0 then
				p.y = -p.y
				p.vy = -p.vy * 0.75
			end
			p.life = p.life - dt
			if p.life < 0.0 then
				p.life = p.life + 10.0
				p.vx = -p.vx
			end
		end
	end
	local e = 0.0
	for _, p in ipairs(ps) do
		e = e + p.x * 0.0009765625 + p.y * 0.001953125 + p.life
	end
	return math.floor(math.abs(e) * 1000) % 1000003
end
