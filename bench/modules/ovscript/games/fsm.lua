local Machine = {}
Machine.__index = Machine
function Machine.new()
	return setmetatable({words = 0, numbers = 0, longest = 0, run_len = 0}, Machine)
end
function Machine:grow() self.run_len = self.run_len + 1 end
function Machine:end_word()
	self.words = self.words + 1
	if self.run_len > self.longest then self.longest = self.run_len end
	self.run_len = 0
end
function Machine:end_number()
	self.numbers = (self.numbers + self.run_len) % 1000003
	self.run_len = 0
end

local Idle = {}
Idle.__index = Idle
function Idle:step(m, c)
	if c == 1 then
		m:grow()
		return m.word
	end
	if c == 2 then
		m:grow()
		return m.number
	end
	return self
end

local Word = {}
Word.__index = Word
function Word:step(m, c)
	if c == 0 then
		m:end_word()
		return m.idle
	end
	m:grow()
	return self
end

local Number = {}
Number.__index = Number
function Number:step(m, c)
	if c == 2 then
		m:grow()
		return self
	end
	m:end_number()
	if c == 1 then
		m:grow()
		return m.word
	end
	return m.idle
end

function run(n)
	local classes = {}
	local x = 11
	for i = 0, 4095 do
		x = (x * 75 + 74) % 65537
		local r = x % 7
		if r < 2 then
			classes[i] = 0
		elseif r < 5 then
			classes[i] = 1
		else
			classes[i] = 2
		end
	end
	local m = Machine.new()
	m.idle = setmetatable({}, Idle)
	m.word = setmetatable({}, Word)
	m.number = setmetatable({}, Number)
	local state = m.idle
	for i = 0, n - 1 do
		state = state:step(m, classes[i & 4095])
	end
	return (m.words * 7 + m.numbers * 13 + m.longest) % 1000003
end
