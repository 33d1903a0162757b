local Acc = {}
Acc.__index = Acc
function Acc.new() return setmetatable({total = 0}, Acc) end
function Acc:add(v, w) self.total = (self.total + v * w) % 1000003 end

function run(n)
	local o = Acc.new()
	local name = "add"
	for i = 0, n - 1 do
		o[name](o, i, 3)
		o[name](o, table.unpack({i, 5}))
	end
	return o.total
end
