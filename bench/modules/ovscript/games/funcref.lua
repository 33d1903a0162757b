local Acc = {}
Acc.__index = Acc
function Acc.new() return setmetatable({total = 0}, Acc) end
function Acc:add(v) self.total = (self.total + v) % 1000003 end

function run(n)
	local o = Acc.new()
	local f = function(v) return o:add(v) end
	for i = 0, n - 1 do f(i) end
	return o.total
end
