local Agent = {}
Agent.__index = Agent

function Agent.new(id)
	return setmetatable({ x = 0, phase = 0, id = id }, Agent)
end

function Agent:patrol(steps)
	local acc = 0
	for s = 0, steps - 1 do
		local f = coroutine.yield()
		self.x = (self.x * 5 + f + self.id) % 10007
		acc = acc + self.x % 13
	end
	return acc
end

function Agent:think()
	self.phase = self.phase + 1
	local co = coroutine.create(function() return self:patrol(2 + (self.phase + self.id) % 5) end)
	coroutine.resume(co)
	return co
end

function run(n)
	local agents, cos = {}, {}
	for k = 1, 50 do
		local a = Agent.new(k - 1)
		agents[k] = a
		cos[k] = a:think()
	end
	local frames = n // 50
	local done = 0
	for f = 0, frames - 1 do
		for k = 1, 50 do
			local co = cos[k]
			local _, r = coroutine.resume(co, f % 9)
			if coroutine.status(co) == "dead" then
				done = (done + r) % 1000003
				cos[k] = agents[k]:think()
			end
		end
	end
	local s = done
	for k = 1, 50 do
		s = (s * 3 + agents[k].x + agents[k].phase) % 1000003
	end
	return s
end
