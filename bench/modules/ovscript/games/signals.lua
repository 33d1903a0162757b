local Acc = {}
Acc.__index = Acc
function Acc.new() return setmetatable({total = 0}, Acc) end
function Acc:add(v) self.total = (self.total + v) % 1000003 end

function run(n)
	local a = Acc.new()
	local b = Acc.new()
	local listeners = {}
	listeners[#listeners + 1] = {a, Acc.add}
	listeners[#listeners + 1] = {b, Acc.add}
	local function emit(v)
		for _, l in ipairs(listeners) do l[2](l[1], v) end
	end
	for i = 0, n - 1 do emit(i) end
	return (a.total + b.total * 7) % 1000003
end
