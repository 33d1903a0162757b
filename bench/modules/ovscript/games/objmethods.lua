local Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({total = 0, step = 1}, Counter) end
function Counter:bump(k)
	self.total = (self.total + self.step * k) % 1000003
	return self.total
end

function run(n)
	local objs = {}
	for i = 0, 15 do
		local c = Counter.new()
		c.step = i + 1
		objs[i + 1] = c
	end
	local s = 0
	for r = 0, n // 16 - 1 do
		for i = 1, 16 do
			local o = objs[i]
			s = (s + o:bump(r % 5)) % 1000003
		end
		local c = objs[r % 16 + 1]
		c.step = c.step + 1
	end
	return s
end
