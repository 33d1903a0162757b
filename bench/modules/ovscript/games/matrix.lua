function run(m)
	local a, b, c = {}, {}, {}
	for i = 0, m - 1 do
		local ra, rb, rc = {}, {}, {}
		for j = 0, m - 1 do
			ra[j + 1] = (i * j + 1) % 17
			rb[j + 1] = (i + 2 * j) % 13
			rc[j + 1] = 0
		end
		a[i + 1], b[i + 1], c[i + 1] = ra, rb, rc
	end
	for i = 1, m do
		local ai = a[i]
		for j = 1, m do
			local t = 0
			for k = 1, m do
				t = t + ai[k] * b[k][j]
			end
			c[i][j] = t
		end
	end
	local s = 0
	for i = 1, m do
		for j = 1, m do
			s = (s + c[i][j] * j) % 1000003
		end
	end
	return s
end
