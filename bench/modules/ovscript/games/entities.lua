function run(n)
	local ents = {}
	local id = 12345
	for i = 0, n - 1 do
		id = (id + 663608941) % 1073741824
		ents[id] = i % 1000
	end
	local cnt = n
	local s = 0
	local q = 12345
	for i = 0, n - 1 do
		q = (q + 663608941) % 1073741824
		local v = ents[q]
		if i % 4 == 0 then
			ents[q] = nil
			id = (id + 663608941) % 1073741824
			ents[id] = v
		else
			ents[q] = (v + 1) % 1000
		end
		s = (s + v) % 1000003
	end
	return (s + cnt) % 1000003
end
