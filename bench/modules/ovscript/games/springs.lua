function run(n)
	local ms = {}
	for i = 0, 31 do
		ms[i + 1] = {x = i * 1.0, v = 0.0, f = 0.0, next = nil}
	end
	for i = 1, 31 do
		ms[i].next = ms[i + 1]
	end
	local k, rest, damp, dt = 40.0, 1.0, 0.995, 0.01
	local head = ms[1]
	for step = 0, n - 1 do
		head.x = (step % 173) * 0.005
		local m = head
		local o = m.next
		while o do
			local d = (o.x - m.x - rest) * k
			m.f = m.f + d
			o.f = o.f - d
			m = o
			o = m.next
		end
		for _, q in ipairs(ms) do
			q.v = (q.v + q.f * dt) * damp
			q.x = q.x + q.v * dt
			q.f = 0.0
		end
	end
	local e = 0.0
	for _, q in ipairs(ms) do
		e = e + q.x * 0.5 + q.v * q.v
	end
	return math.floor(math.abs(e) * 1000) % 1000003
end
