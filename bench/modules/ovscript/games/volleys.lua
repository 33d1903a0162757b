local Shot = {}
Shot.__index = Shot
local function new_shot(px, py, dx, dy)
	local s = setmetatable({x = 0, y = 0, vx = 0, vy = 0, ttl = 6}, Shot)
	s.x = px
	s.y = py
	s.vx = dx
	s.vy = dy
	return s
end
local function new_impact()
	return {at = 0, power = 1}
end
function run(n)
	local shots = {}
	local score = 0
	for t = 0, n - 1 do
		for k = 0, 2 do
			shots[#shots + 1] = new_shot(k * 7, t % 11, 3 + k, (t + k) % 5 - 2)
		end
		local kept = {}
		local impacts = {}
		for _, s in ipairs(shots) do
			s.x = s.x + s.vx
			s.y = s.y + s.vy
			s.ttl = s.ttl - 1
			if s.x >= 40 then
				local e = new_impact()
				e.at = s.y
				e.power = s.vx
				impacts[#impacts + 1] = e
			elseif s.ttl > 0 then
				kept[#kept + 1] = s
			end
		end
		shots = kept
		for _, e in ipairs(impacts) do
			score = (score * 7 + (e.at + 20) * e.power + 3) % 1000003
		end
	end
	return (score + #shots) % 1000003
end
