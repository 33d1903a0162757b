function run(n)
	local h = {}
	local x, y = 12345, 678
	local bins = 0
	for i = 0, n - 1 do
		x = (x * 171) % 30269
		y = (y * 172) % 30307
		local b = x % 613 + y % 89
		local c = h[b]
		if c then
			h[b] = c + 1
		else
			h[b] = 1
			bins = bins + 1
		end
	end
	local best, most, s = -1, 0, 0
	for b, c in pairs(h) do
		if c > most or (c == most and b < best) then
			most = c
			best = b
		end
		s = (s + c * (b + 1)) % 1000003
	end
	return (s + best * 1000 + most + bins) % 1000003
end
