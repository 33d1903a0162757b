function run(n)
	local co = coroutine.create(function()
		local s = 0
		for i = 0, n - 1 do
			local got = coroutine.yield()
			s = (s + got * i) % 1000003
		end
		return s
	end)
	coroutine.resume(co)
	local i = 0
	local v
	while true do
		local _, r = coroutine.resume(co, i % 7)
		i = i + 1
		if coroutine.status(co) == "dead" then
			v = r
			break
		end
	end
	return (v + i) % 1000003
end
