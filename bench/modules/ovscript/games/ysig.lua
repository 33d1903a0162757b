local Waiter = {}
Waiter.__index = Waiter

function Waiter.new(id)
	return setmetatable({ acc = 0, id = id }, Waiter)
end

function Waiter:wait_ticks(count)
	for i = 0, count - 1 do
		local f = coroutine.yield()
		self.acc = (self.acc * 7 + f + self.id) % 10007
	end
	return self.acc
end

function run(n)
	local ws, waiting = {}, {}
	local frames = n // 20
	for k = 0, 19 do
		local w = Waiter.new(k)
		ws[#ws + 1] = w
		local co = coroutine.create(function() return w:wait_ticks(frames) end)
		coroutine.resume(co)
		waiting[#waiting + 1] = co
	end
	for f = 0, frames - 1 do
		local now = waiting
		waiting = {}
		for _, co in ipairs(now) do
			coroutine.resume(co, f % 11)
			if coroutine.status(co) ~= "dead" then
				waiting[#waiting + 1] = co
			end
		end
	end
	local s = 0
	for k = 1, 20 do
		s = (s * 3 + ws[k].acc) % 1000003
	end
	return s
end
