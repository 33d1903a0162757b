local Walker = {}
Walker.__index = Walker

function Walker.new(id)
	return setmetatable({ pos = 0, id = id }, Walker)
end

function Walker:walk(steps)
	for s = 0, steps - 1 do
		local d = coroutine.yield()
		self.pos = (self.pos * 7 + d + self.id) % 10007
	end
	return self.pos
end

function run(n)
	local ws, cos, res = {}, {}, {}
	local rounds = n // 100
	for k = 1, 100 do
		local w = Walker.new(k - 1)
		ws[k] = w
		local co = coroutine.create(function() return w:walk(rounds) end)
		coroutine.resume(co)
		cos[k] = co
	end
	for r = 0, rounds - 1 do
		local d = r % 5
		for k = 1, 100 do
			local _, v = coroutine.resume(cos[k], d)
			res[k] = v
		end
	end
	local s = 0
	for k = 1, 100 do
		s = (s + res[k] * 3 + ws[k].pos) % 1000003
	end
	return s
end
