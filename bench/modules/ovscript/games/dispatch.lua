local Regs = {}
Regs.__index = Regs
function Regs:set_acc(v) self.acc = v end
function Regs:swap(v)
	local t = self.acc
	self.acc = self.x
	self.x = (t + v) % 65521
end
function Regs:add(v) self.acc = (self.acc + self.x + v) % 65521 end
function Regs:mul(v) self.acc = (self.acc * (v + 1)) % 65521 end

local Sink = {}
Sink.__index = Sink
function Sink:put(v)
	self.sum = (self.sum * 31 + v) % 1000003
	self.count = self.count + 1
end

function run(n)
	local regs = setmetatable({acc = 0, x = 1}, Regs)
	local sink = setmetatable({sum = 0, count = 0}, Sink)
	local ops = {
		[0] = function(v) regs:set_acc(v) end,
		function(v) regs:swap(v) end,
		function(v) regs:add(v) end,
		function(v) regs:mul(v) end,
		function(v) sink:put(regs.acc + v) end,
	}
	local code, args = {}, {}
	local x = 5
	for i = 0, 255 do
		x = (x * 75 + 74) % 65537
		code[i] = x % 5
		args[i] = x % 100
	end
	for i = 0, n - 1 do
		local k = i & 255
		ops[code[k]](args[k] + (i & 7))
	end
	return (sink.sum + sink.count * 7 + regs.acc * 13 + regs.x) % 1000003
end
