function run(n)
	local cache = {}
	local size = 0
	local hits = 0
	local s = 0
	local x = 77
	for i = 0, n - 1 do
		x = (x * 75 + 74) % 65537
		local a = x % 41
		local b = (x >> 6) % 37
		local key = a .. ":" .. b
		local c = cache[key]
		if c then
			hits = hits + 1
			s = (s + c) % 1000003
		else
			cache[key] = (a * 31 + b * 17) % 101 + math.abs(a - b)
			size = size + 1
			if size > 500 then
				cache = {}
				size = 0
			end
		end
	end
	return (s + hits * 7 + size) % 1000003
end
