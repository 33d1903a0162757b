local function find(list, v)
	for j = 1, #list do
		if list[j] == v then return j - 1 end
	end
	return -1
end

function run(n)
	local roster, fallen, ids, pool = {}, {}, {}, {}
	for k = 0, 31 do
		local u = {hp = 3 + k % 5, rank = k}
		pool[#pool + 1] = u
		if k < 24 then
			roster[#roster + 1] = u
			ids[#ids + 1] = k * 7
		end
	end
	local s = 0
	for i = 0, n - 1 do
		local u = pool[(i * 13) % 32 + 1]
		local at = find(roster, u)
		if at >= 0 then
			u.hp = u.hp - 1
			if u.hp <= 0 then
				table.remove(roster, at + 1)
				table.insert(fallen, 1, u)
				s = (s + at) % 1000003
			end
		else
			u.hp = 3 + i % 5
			local rank = u.rank % (#roster + 1)
			table.insert(roster, rank + 1, u)
			s = (s + rank * 3) % 1000003
		end
		if #fallen > 6 then
			table.remove(fallen, #fallen)
			table.remove(fallen, 1)
		end
		local t = find(ids, (i * 7) % 224)
		if t >= 0 then
			table.remove(ids, t + 1)
			ids[#ids + 1] = (i * 11) % 224
		end
		s = (s + #roster * 5 + #fallen + t) % 1000003
	end
	return s
end
