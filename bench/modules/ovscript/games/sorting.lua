-- Points as tables of two numbers; the same comparators as functions, the
-- distance one a closure over its centre.
local function higher(a, b) return a > b end

local function weaker(a, b)
	if a.hp ~= b.hp then return a.hp < b.hp end
	return a.id < b.id
end

function run(n)
	local scores, points, units = {}, {}, {}
	local r = 7
	for i = 0, 63 do
		r = (r * 75 + 74) % 65537
		scores[i + 1] = r % 1000
		points[i + 1] = {x = r % 200, y = (r // 200) % 200}
		units[i + 1] = {id = i, hp = (r // 7) % 100}
	end
	local cx, cy = 0, 0
	local function closer(a, b)
		local ax, ay, bx, by = a.x - cx, a.y - cy, b.x - cx, b.y - cy
		local da, db = ax * ax + ay * ay, bx * bx + by * by
		if da ~= db then return da < db end
		if a.x ~= b.x then return a.x < b.x end
		return a.y < b.y
	end
	local s = 0
	for f = 0, n - 1 do
		for k = 1, 8 do
			r = (r * 75 + 74) % 65537
			scores[r % 64 + 1] = r % 1000
			points[(r // 64) % 64 + 1] = {x = r % 200, y = (r // 200) % 200}
			units[(r // 3) % 64 + 1].hp = (r // 7) % 100
		end
		cx, cy = f % 200, (f * 7) % 200
		table.sort(scores, higher)
		table.sort(points, closer)
		table.sort(units, weaker)
		s = (s * 31 + scores[1] + scores[64] * 3 + points[1].x + points[64].y * 5 + units[1].id * 7 + units[64].hp) % 1000003
	end
	return s
end
