local Acc = {}
Acc.__index = Acc
function Acc.new() return setmetatable({total = 0}, Acc) end
function Acc:add(v) self.total = (self.total + v) % 1000003 end
function Acc:get_total() return self.total end

function run(n)
	local o = Acc.new()
	local s = 0
	for i = 0, n - 1 do
		o:add(i)
		s = (s + o:get_total()) % 1000003
	end
	return s
end
