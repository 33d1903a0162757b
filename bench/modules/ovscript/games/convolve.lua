function run(n)
	local count = 2048
	local a, b = {}, {}
	local x = 9
	for i = 1, count do
		x = (x * 75 + 74) % 65537
		a[i] = (x % 251) + 0.0
		b[i] = 0.0
	end
	local k = {1.0, 2.0, 3.0, 5.0, 3.0, 2.0, 1.0}
	local taps = #k
	for step = 0, n - 1 do
		for i = 1, count - taps + 1 do
			local s = 0.0
			for t = 1, taps do
				s = s + a[i + t - 1] * k[t]
			end
			b[i] = math.fmod(s + step, 251.0)
		end
		a, b = b, a
	end
	local sum = 0
	for i = 1, count, 7 do
		sum = (sum * 5 + math.floor(a[i])) % 1000003
	end
	return sum
end
