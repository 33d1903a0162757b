local Shape = {}
Shape.__index = Shape
function Shape.new(cls) return setmetatable({size = 1, hits = 0}, cls) end
function Shape:area() return 0 end
function Shape:grow(k) self.size = (self.size + k) % 97 + 1 end
function Shape:update(k)
	self:grow(k)
	local a = self:area()
	if a > 1000 then self.hits = self.hits + 1 end
	return a
end

local Circle = setmetatable({}, {__index = Shape})
Circle.__index = Circle
function Circle:area() return self.size * self.size * 3 end

local Box = setmetatable({}, {__index = Shape})
Box.__index = Box
function Box.new(cls)
	local b = Shape.new(cls)
	b.aspect = 2
	return b
end
function Box:area() return self.size * self.size * self.aspect end
function Box:grow(k) self.size = (self.size + k * self.aspect) % 89 + 1 end

local Square = setmetatable({}, {__index = Box})
Square.__index = Square
function Square:grow(k)
	Box.grow(self, k)
	self.aspect = 1
end

function run(n)
	local shapes = {}
	for i = 0, 29 do
		local s
		if i % 3 == 0 then
			s = Shape.new(Circle)
		elseif i % 3 == 1 then
			s = Box.new(Box)
			s.aspect = 2 + i % 4
		else
			s = Box.new(Square)
		end
		s.size = i + 1
		shapes[i] = s
	end
	local total = 0
	for i = 0, n - 1 do
		total = (total + shapes[i % 30]:update(i & 7)) % 1000003
	end
	for i = 0, 29 do
		local s = shapes[i]
		total = (total * 3 + s.hits + s.size) % 1000003
	end
	return total
end
