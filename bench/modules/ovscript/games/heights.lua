function run(n)
	local h = {}
	for i = 0, n - 1 do
		h[i] = (i % 64) * 0.5
	end
	for r = 0, 1 do
		for i = 0, n - 2 do
			h[i] = h[i] * 0.5 + h[i + 1] * 0.25 + 1.0
		end
	end
	local s = 0
	for i = 0, n - 1, 3 do
		s = (s + math.floor(h[i] * 4.0)) % 1000003
	end
	return s
end
