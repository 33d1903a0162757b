local function body(x, y, z, vx, vy, vz, mass)
	return {x = x, y = y, z = z, vx = vx, vy = vy, vz = vz, mass = mass}
end

function run(n)
	local bodies = {body(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 39.47), body(4.84, -1.16, -0.10, 0.60, 2.81, -0.02, 0.037),
		body(8.34, 4.12, -0.4, -1.01, 1.82, 0.008, 0.011), body(12.89, -15.11, -0.22, 1.08, 0.86, -0.01, 0.0017),
		body(15.37, -25.91, 0.17, 0.97, 0.59, -0.03, 0.002)}
	local count = #bodies
	local dt = 0.01
	for step = 0, n - 1 do
		for i = 1, count do
			local bi = bodies[i]
			for j = i + 1, count do
				local bj = bodies[j]
				local dx = bi.x - bj.x
				local dy = bi.y - bj.y
				local dz = bi.z - bj.z
				local d2 = dx * dx + dy * dy + dz * dz
				local mag = dt / (d2 * math.sqrt(d2))
				bi.vx = bi.vx - dx * bj.mass * mag
				bi.vy = bi.vy - dy * bj.mass * mag
				bi.vz = bi.vz - dz * bj.mass * mag
				bj.vx = bj.vx + dx * bi.mass * mag
				bj.vy = bj.vy + dy * bi.mass * mag
				bj.vz = bj.vz + dz * bi.mass * mag
			end
		end
		for _, b in ipairs(bodies) do
			b.x = b.x + dt * b.vx
			b.y = b.y + dt * b.vy
			b.z = b.z + dt * b.vz
		end
	end
	local e = 0.0
	for _, b in ipairs(bodies) do
		e = e + 0.5 * b.mass * (b.vx * b.vx + b.vy * b.vy + b.vz * b.vz)
	end
	return math.floor(math.abs(e) * 1000000) % 1000003
end
