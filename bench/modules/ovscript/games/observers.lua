-- Each signal a list of {object, method, bound value} entries, called in
-- the order they were connected.
local Bus = {}
Bus.__index = Bus
function Bus.new() return setmetatable({moved = {}, scored = {}}, Bus) end
function Bus:connect(signal, obj, method, bound)
	local list = self[signal]
	list[#list + 1] = {obj, obj[method], bound}
end
function Bus:step(f)
	local x, y = f % 13, f % 7
	for _, l in ipairs(self.moved) do l[2](l[1], x, y) end
	local points = f % 5 + 1
	for _, l in ipairs(self.scored) do l[2](l[1], points, l[3]) end
end

local Follower = {}
Follower.__index = Follower
function Follower:on_moved(x, y)
	self.tx = (self.tx + x * 3 + y) % 10007
	self.ty = (self.ty + y) % 10007
end
function Follower:on_scored(points, who)
	self.tx = (self.tx + points * who) % 10007
end

local Counter = {}
Counter.__index = Counter
function Counter:on_moved(x, y)
	self.total = (self.total + x * y) % 10007
end
function Counter:on_scored(points, who)
	self.total = (self.total * 3 + points + who) % 10007
end

function run(n)
	local bus = Bus.new()
	local fs, cs = {}, {}
	for k = 0, 9 do
		local f = setmetatable({tx = 0, ty = 0}, Follower)
		bus:connect("moved", f, "on_moved")
		bus:connect("scored", f, "on_scored", k)
		fs[k + 1] = f
		local c = setmetatable({total = 0}, Counter)
		bus:connect("moved", c, "on_moved")
		bus:connect("scored", c, "on_scored", k + 10)
		cs[k + 1] = c
	end
	for f = 0, n - 1 do bus:step(f) end
	local s = 0
	for k = 1, 10 do
		s = (s * 7 + fs[k].tx + fs[k].ty * 3 + cs[k].total) % 1000003
	end
	return s
end
