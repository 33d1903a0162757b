local floor, fmod = math.floor, math.fmod

function run(n)
	local count = 64
	local pos, vel = {}, {}
	local x = 21
	for i = 0, count - 1 do
		x = (x * 75 + 74) % 65537
		pos[i + 1] = {x = x % 1000 - 500, y = x % 300, z = (x >> 4) % 1000 - 500}
		vel[i + 1] = {x = i % 7 - 3, y = 0, z = i % 5 - 2}
	end
	for step = 0, n - 1 do
		local sx, sy, sz = 0, 0, 0
		for i = 1, count do
			local p = pos[i]
			sx, sy, sz = sx + p.x, sy + p.y, sz + p.z
		end
		local cx, cy, cz = sx * 0.015625, sy * 0.015625, sz * 0.015625
		for i = 1, count do
			local p, v = pos[i], vel[i]
			-- Snapped as the engine's vectors snap: half a unit added, then the
			-- remainder toward zero taken off.
			local ax = (cx - p.x) * 0.0625 + 0.5
			local ay = (cy - p.y) * 0.0625 + 0.5
			local az = (cz - p.z) * 0.0625 + 0.5
			local vx = v.x + (ax - fmod(ax, 1))
			local vy = v.y + (ay - fmod(ay, 1)) - 1
			local vz = v.z + (az - fmod(az, 1))
			if vx > 40 then vx = 40 elseif vx < -40 then vx = -40 end
			if vy < -40 then vy = -40 end
			if vz > 40 then vz = 40 elseif vz < -40 then vz = -40 end
			local px, py, pz = p.x + vx, p.y + vy, p.z + vz
			if py < 0 then
				py = -py
				vy = -vy
			end
			if px > 1000 then px = px - 2000 elseif px < -1000 then px = px + 2000 end
			if pz > 1000 then pz = pz - 2000 elseif pz < -1000 then pz = pz + 2000 end
			p.x, p.y, p.z = px, py, pz
			v.x, v.y, v.z = vx, vy, vz
		end
	end
	local s = 0
	for i = 1, count do
		local p = pos[i]
		s = (s * 7 + (floor(p.x) + 2000) * 3 + floor(p.y) + (floor(p.z) + 2000) * 5 + floor(vel[i].y) + 100) % 1000003
	end
	return s
end
