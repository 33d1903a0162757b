local Actor = {}
Actor.__index = Actor
function Actor.new() return setmetatable({x = 0, y = 0, hp = 100, journal = 0}, Actor) end
function Actor:move(dx, dy)
	self.x = (self.x + dx) % 1000
	self.y = (self.y + dy) % 1000
end
function Actor:hurt(d)
	self.hp = self.hp - d
	if self.hp <= 0 then
		self.hp = self.hp + 100
		self.journal = (self.journal + 1) % 10007
	end
end
function Actor:heal(d, cap)
	self.hp = self.hp + d
	if self.hp > cap then self.hp = cap end
end
function Actor:say(code) self.journal = (self.journal * 31 + code) % 10007 end

function run(n)
	local actors = {}
	for k = 0, 7 do actors[k] = Actor.new() end
	local records = {[0] = {"move", {3, 1}}, {"hurt", {7}}, {"heal", {5, 120}}, {"say", {11}}, {"move", {1, 4}}, {"hurt", {13}}, {"say", {2}}}
	local names = {[0] = "say", "hurt", "say", "hurt", "hurt"}
	for i = 0, n - 1 do
		local a = actors[i & 7]
		local r = records[i % 7]
		a[r[1]](a, table.unpack(r[2]))
		a[names[i % 5]](a, i % 9 + 1)
	end
	local s = 0
	for k = 0, 7 do
		local a = actors[k]
		s = (s * 31 + a.x * 3 + a.y + a.hp * 7 + a.journal) % 1000003
	end
	return s
end
