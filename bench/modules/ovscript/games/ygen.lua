local function counter(n, k)
	local acc = 0
	for i = 0, n - 1 do
		local got = coroutine.yield()
		acc = (acc * 31 + got + k) % 1000003
	end
	return acc
end

local function pump(co, v)
	local _, r = coroutine.resume(co, v)
	return r
end

function run(n)
	local co = coroutine.create(counter)
	coroutine.resume(co, n, 3)
	local st
	for i = 0, n - 1 do
		st = pump(co, i % 16)
	end
	return st
end
