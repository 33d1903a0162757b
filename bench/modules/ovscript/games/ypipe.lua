function run(n)
	local cons_result
	local cons = coroutine.create(function()
		local s = 0
		for i = 0, n - 1 do
			local v = coroutine.yield()
			s = (s * 17 + v) % 1000003
		end
		return s
	end)
	coroutine.resume(cons)
	local prod = coroutine.create(function()
		local v = 1
		for i = 0, n - 1 do
			v = (v * 171 + i) % 30269
			local _, r = coroutine.resume(cons, v)
			if coroutine.status(cons) == "dead" then
				cons_result = r
			end
			local k = coroutine.yield()
			v = (v + k) % 30269
		end
		return v
	end)
	coroutine.resume(prod)
	local i = 0
	local st
	while true do
		local _, r = coroutine.resume(prod, i % 4)
		i = i + 1
		if coroutine.status(prod) == "dead" then
			st = r
			break
		end
	end
	return (st + cons_result * 7 + i) % 1000003
end
