function run(n)
	local names = {}
	local units = {}
	for k = 0, 39 do
		local name = "unit_" .. k
		names[k + 1] = name
		units[name] = {target = "", hp = 100, atk = 3 + k % 9, kills = 0}
	end
	for k = 0, 39 do
		local u = units[names[k + 1]]
		u.target = names[(k * 7 + 3) % 40 + 1]
	end
	local s = 0
	for r = 0, n // 40 - 1 do
		for _, name in ipairs(names) do
			local u = units[name]
			local t = units[u.target]
			t.hp = t.hp - u.atk
			if t.hp <= 0 then
				t.hp = t.hp + 100
				u.kills = u.kills + 1
				u.target = names[(u.kills * 13 + t.atk + r) % 40 + 1]
			end
			s = (s + t.hp + u.kills) % 1000003
		end
	end
	for _, name in ipairs(names) do
		s = (s * 3 + units[name].hp) % 1000003
	end
	return s
end
