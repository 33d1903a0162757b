function run(n)
	local d = {}
	for i = 0, n - 1 do d[i] = i % 1000 end
	for i = 0, n - 1 do
		local j = (i * 7 + 3) % n
		d[i] = (d[i] + d[j]) % 1000
	end
	local s = 0
	for i = 0, n - 1 do s = (s + d[i]) % 1000003 end
	return s
end
