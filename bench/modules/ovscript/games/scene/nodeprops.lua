function run(n)
	local nodes = {}
	for k = 0, 15 do
		nodes[k] = {x = k * 10, y = k * 3, z = 0}
	end
	local timers = {}
	for k = 0, 3 do
		timers[k] = {wait_time = 1.5 + k, one_shot = false}
	end
	local s = 0
	for f = 0, n - 1 do
		for k = 0, 15 do
			local nd = nodes[k]
			local x, y = nd.x + (k % 3 + 1), nd.y + 2
			if x > 500 then
				x = x - 500
				nd.z = (nd.z + 1) % 50
			end
			if y > 300 then y = y - 300 end
			nd.x, nd.y = x, y
		end
		local t = timers[f & 3]
		local w = t.wait_time + 0.5
		if w > 60 then
			w = 1.5
			t.one_shot = not t.one_shot
		end
		t.wait_time = w
		s = (s + nodes[f & 15].x + math.floor(w * 2)) % 1000003
	end
	for k = 0, 15 do
		local nd = nodes[k]
		s = (s * 7 + nd.x + nd.y * 3 + nd.z) % 1000003
	end
	for k = 0, 3 do
		if timers[k].one_shot then s = (s + 1) % 1000003 end
	end
	return s
end
