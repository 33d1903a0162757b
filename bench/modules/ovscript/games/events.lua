local World = {}
World.__index = World
function World.new() return setmetatable({ticked = {}, hit = {}, moved = {}}, World) end
function World:connect(signal, obj, method)
	local list = self[signal]
	list[#list + 1] = {obj, obj[method]}
end
function World:emit(signal, a, b, c)
	for _, l in ipairs(self[signal]) do l[2](l[1], a, b, c) end
end
function World:step(f) self:emit("ticked", f) end

local Log = {}
Log.__index = Log
function Log:on_hit(target, amount, kind)
	self.hits = self.hits + 1
	self.total = (self.total + amount * #kind) % 1000003
end
function Log:on_ticked(frame) self.last = frame end
function Log:on_moved(id, pos) self.total = (self.total + id) % 1000003 end

local Health = {}
Health.__index = Health
function Health:on_hit(target, amount, kind)
	target.hp = target.hp - amount
	if target.hp <= 0 then target.hp = target.hp + 1000 end
	self.lost = (self.lost + amount) % 1000003
end

local Tracker = {}
Tracker.__index = Tracker
function Tracker:on_ticked(frame) self.sum = (self.sum + frame % 10) % 1000003 end
function Tracker:on_hit(target, amount, kind) self.sum = (self.sum + target.id * amount) % 1000003 end
function Tracker:on_moved(id, pos)
	self.sum = (self.sum + id * pos.x + pos.y) % 1000003
	self.moves = self.moves + 1
end

function run(n)
	local world = World.new()
	local journal = setmetatable({hits = 0, total = 0, last = 0}, Log)
	local health = setmetatable({lost = 0}, Health)
	local tracker = setmetatable({sum = 0, moves = 0}, Tracker)
	world:connect("ticked", journal, "on_ticked")
	world:connect("ticked", tracker, "on_ticked")
	world:connect("hit", journal, "on_hit")
	world:connect("hit", health, "on_hit")
	world:connect("hit", tracker, "on_hit")
	world:connect("moved", tracker, "on_moved")
	world:connect("moved", journal, "on_moved")
	local units = {}
	for i = 0, 15 do units[i + 1] = {id = i, hp = 1000} end
	local kinds = {"fire", "ice", "poison"}
	for f = 0, n - 1 do
		world:step(f)
		world:emit("hit", units[f % 16 + 1], f % 17 + 1, kinds[f % 3 + 1])
		world:emit("moved", f % 16, {x = f % 100, y = f % 37})
	end
	local s = (journal.hits + journal.total * 3 + journal.last + health.lost * 7 + tracker.sum * 11 + tracker.moves) % 1000003
	for _, u in ipairs(units) do s = (s * 31 + u.hp) % 1000003 end
	return s
end
