function run(n)
	local s = 0
	local last = ""
	for k = 0, n - 1 do
		local line = ""
		for i = 0, 19 do
			line = line .. tostring((k + i) % 10) .. ","
		end
		local parts = {}
		for piece in (line .. ","):gmatch("([^,]*),") do parts[#parts + 1] = piece end
		local f = string.format("%d:%s;%s", k, parts[k % 20 + 1], parts[(k + 1) % 20 + 1])
		s = (s + #parts + #f) % 1000003
		if f < last then s = (s + 1) % 1000003 end
		if parts[4] == parts[14] then s = (s + 5) % 1000003 end
		last = f
	end
	return s
end
