local Planner = {}
Planner.__index = Planner
function Planner:phase(task, p)
	self.calls = self.calls + 1
	return task:wait(2 + (p + self.calls) % 4)
end

local Task = {}
Task.__index = Task
-- A task's coroutine starts at once and runs to its first yield, as calling
-- an OVScript function that yields does.
function Task:start()
	self.rounds = self.rounds + 1
	local co = coroutine.create(function() return self.planner:phase(self, self.rounds + self.id) end)
	coroutine.resume(co)
	return co
end
function Task:wait(ticks)
	local got = 0
	for t = 0, ticks - 1 do
		local f = coroutine.yield()
		self.acc = (self.acc * 7 + f + self.id) % 10007
		got = got + t + 1
	end
	return got
end

function run(n)
	local planner = setmetatable({calls = 0}, Planner)
	local tasks, cos = {}, {}
	for k = 1, 30 do
		local t = setmetatable({id = k - 1, planner = planner, rounds = 0, acc = 0}, Task)
		tasks[k] = t
		cos[k] = t:start()
	end
	local done = 0
	for f = 0, n // 30 - 1 do
		for k = 1, 30 do
			local co = cos[k]
			local _, r = coroutine.resume(co, f % 11)
			if coroutine.status(co) == "dead" then
				done = (done + r) % 1000003
				cos[k] = tasks[k]:start()
			end
		end
	end
	local s = (done + planner.calls) % 1000003
	for _, t in ipairs(tasks) do
		s = (s * 3 + t.acc + t.rounds) % 1000003
	end
	return s
end
