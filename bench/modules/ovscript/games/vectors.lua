function run(n)
	local pos, vel = {}, {}
	for i = 0, 99 do
		pos[i + 1] = {x = i * 5, y = (i * 37) % 500}
		vel[i + 1] = {x = (i % 7) * 0.5 + 0.5, y = (i % 5) * 0.5 - 1.0}
	end
	local s = 0
	for step = 0, n // 100 - 1 do
		for i = 1, 100 do
			local pv, vv = pos[i], vel[i]
			local p = {x = pv.x + vv.x * 2, y = pv.y + vv.y * 2}
			local v = {x = vv.x, y = vv.y}
			if p.x < 0 or p.x > 1000 then v.x = -v.x end
			if p.y < 0 or p.y > 1000 then v.y = -v.y end
			vel[i] = v
			pos[i] = p
		end
		local a, b = pos[step % 100 + 1].x, pos[(step * 3) % 100 + 1].y
		s = (s + (a >= 0 and math.floor(a) or math.ceil(a)) + (b >= 0 and math.floor(b) or math.ceil(b))) % 1000003
	end
	return s
end
