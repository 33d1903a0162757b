-- Each stage made and run to its first yield, as calling an OVScript
-- function that yields does.
local function started(f)
	local co = coroutine.create(f)
	coroutine.resume(co)
	return co
end

local function source(box, n)
	return started(function()
		local v = 7
		coroutine.yield()
		for i = 0, n - 1 do
			v = (v * 75 + 74) % 65537
			box[1] = v
			coroutine.yield()
		end
		box[1] = -1
	end)
end

local function scale(box, src)
	return started(function()
		coroutine.yield()
		while true do
			coroutine.resume(src)
			local v = box[1]
			if v < 0 then break end
			box[2] = (v * 3 + 1) % 65521
			coroutine.yield()
		end
		box[2] = -1
	end)
end

local function odd_only(box, src)
	return started(function()
		coroutine.yield()
		while true do
			coroutine.resume(src)
			local v = box[2]
			if v < 0 then break end
			if v % 2 == 1 then
				box[3] = v
				coroutine.yield()
			end
		end
		box[3] = -1
	end)
end

function run(n)
	local box = { 0, 0, 0 }
	local st = odd_only(box, scale(box, source(box, n)))
	local s, count = 0, 0
	while true do
		coroutine.resume(st)
		if coroutine.status(st) == "dead" then break end
		s = (s * 31 + box[3]) % 1000003
		count = count + 1
	end
	return (s + count) % 1000003
end
