function run(n)
	local a = {}
	for i = 0, 999 do a[i + 1] = i end
	local s = 0
	for k = 0, n // 1000 - 1 do
		for i = 1, 999 do
			a[i + 1] = (a[i] + a[i + 1] * 3 + k) % 1000003
		end
		s = (s + a[1000]) % 1000003
	end
	return s
end
