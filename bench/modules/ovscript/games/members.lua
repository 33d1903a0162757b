function run(n)
	local ps = {}
	for i = 0, 99 do
		ps[#ps + 1] = {x = i, v = i % 7 + 1, hits = 0}
	end
	local s = 0
	for step = 0, n // 100 - 1 do
		for _, p in ipairs(ps) do
			p.x = p.x + p.v
			if p.x > 10000 then
				p.x = p.x - 10000
				p.hits = p.hits + 1
			end
			s = (s + p.x + p.hits) % 1000003
		end
	end
	return s
end
