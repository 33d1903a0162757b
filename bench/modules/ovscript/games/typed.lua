function run(n)
	local ia, ra = {}, {}
	for i = 0, 999 do
		ia[i + 1] = i
		ra[i + 1] = 0.0
	end
	local s = 0
	for k = 0, n // 1000 - 1 do
		for i = 1, 999 do
			ia[i + 1] = (ia[i] + ia[i + 1] + k) % 10007
			ra[i + 1] = ia[i + 1] * 0.5
		end
		s = (s + math.floor(ra[1000]) + ia[501]) % 1000003
	end
	return s
end
