local Creature = {}
Creature.__index = Creature
function Creature.new() return setmetatable({state = "wander", energy = 50, food = 0, fights = 0, dist = 0}, Creature) end
function Creature:wander(sense)
	self.energy = self.energy - 1
	self.dist = self.dist + 1
	if sense > 80 then return "flee" end
	if sense < 20 then return "eat" end
	if self.energy < 10 then return "rest" end
	return "wander"
end
function Creature:eat(sense)
	self.food = self.food + 1
	self.energy = self.energy + 4
	if self.energy > 90 then return "wander" end
	return "eat"
end
function Creature:rest(sense)
	self.energy = self.energy + 7
	if sense > 90 then return "fight" end
	if self.energy > 60 then return "wander" end
	return "rest"
end
function Creature:flee(sense)
	self.energy = self.energy - 3
	self.dist = self.dist + 3
	if sense < 50 then return "wander" end
	return "flee"
end
function Creature:fight(sense)
	self.fights = self.fights + 1
	self.energy = self.energy - 5
	return "flee"
end
function Creature:think(sense)
	self.state = self[self.state](self, sense)
end

function run(n)
	local herd = {}
	for i = 1, 8 do herd[i] = Creature.new() end
	local x = 5
	for i = 0, n - 1 do
		x = (x * 1103 + 12345) % 65536
		herd[(i & 7) + 1]:think(x % 100)
	end
	local s = 0
	for _, c in ipairs(herd) do
		s = (s * 31 + c.energy * 3 + c.food * 5 + c.fights * 7 + c.dist) % 1000003
	end
	return s
end
