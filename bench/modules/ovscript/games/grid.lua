function run(n)
	local size = 48
	local g, h = {}, {}
	local x = 3
	for i = 1, size do
		local row, other = {}, {}
		for j = 1, size do
			x = (x * 75 + 74) % 65537
			row[j] = x % 3
			other[j] = 0
		end
		g[i], h[i] = row, other
	end
	for gen = 0, n - 1 do
		for i = 1, size do
			local up = (i + size - 2) % size + 1
			local dn = i % size + 1
			for j = 1, size do
				local l = (j + size - 2) % size + 1
				local r = j % size + 1
				local sum = g[up][l] + g[up][j] + g[up][r] + g[i][l] + g[i][r] + g[dn][l] + g[dn][j] + g[dn][r]
				h[i][j] = (sum + g[i][j] * 2 + gen) % 3
			end
		end
		g, h = h, g
	end
	local s = 0
	for i = 1, size do
		for j = 1, size do
			s = (s * 3 + g[i][j]) % 1000003
		end
	end
	return s
end
