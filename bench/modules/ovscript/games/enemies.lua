local Enemy = {}
Enemy.__index = Enemy
function Enemy.new() return setmetatable({px = 0, py = 0, tx = 0, ty = 0, speed = 1, reached = 0}, Enemy) end
function Enemy:step()
	local dx = self.tx - self.px
	local dy = self.ty - self.py
	local sx, sy = 0, 0
	if dx > 0 then sx = self.speed elseif dx < 0 then sx = -self.speed end
	if dy > 0 then sy = self.speed elseif dy < 0 then sy = -self.speed end
	self.px = self.px + sx
	self.py = self.py + sy
	if math.abs(dx) <= self.speed and math.abs(dy) <= self.speed then
		self.px = self.tx
		self.py = self.ty
		self.reached = self.reached + 1
		self.tx = (self.reached * 37 + math.floor(self.py)) % 200
		self.ty = (self.reached * 53 + math.floor(self.px)) % 200
	end
end

function run(n)
	local es = {}
	for i = 0, 49 do
		local e = Enemy.new()
		e.px = i * 3 % 200
		e.py = i * 7 % 200
		e.tx = i * 11 % 200
		e.ty = i * 13 % 200
		e.speed = 1 + i % 3
		es[#es + 1] = e
	end
	for t = 0, n - 1 do
		for _, e in ipairs(es) do
			e:step()
		end
	end
	local s = 0
	for _, e in ipairs(es) do
		s = (s * 31 + e.reached * 1000 + math.floor(e.px) * 7 + math.floor(e.py)) % 1000003
	end
	return s
end
