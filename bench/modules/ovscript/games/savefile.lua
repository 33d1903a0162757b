local function split(s, sep)
	local out = {}
	local start = 1
	while true do
		local at = string.find(s, sep, start, true)
		if not at then
			out[#out + 1] = string.sub(s, start)
			return out
		end
		out[#out + 1] = string.sub(s, start, at - 1)
		start = at + 1
	end
end

function run(n)
	local first = {"ari", "bex", "cato", "dune", "eli", "fay", "gus", "hana", "ivo", "jun", "kai", "lux"}
	local party = {}
	for i = 0, 23 do
		party[#party + 1] = {
			name = first[i % 12 + 1] .. tostring(i // 12),
			level = i * 3 % 50 + 1,
			gold = i * 137 % 1000,
			x = i * 7 % 64,
			y = i * 11 % 64,
		}
	end
	local s = 0
	for k = 0, n - 1 do
		local save = ""
		for _, r in ipairs(party) do
			save = save .. r.name .. "|" .. tostring(r.level) .. "|" .. tostring(r.gold + k) .. "|" .. string.format("%d,%d", r.x, r.y) .. "\n"
		end
		local lowest = ""
		local longest = ""
		local total = 0
		local i = 1
		for line in save:gmatch("[^\n]+") do
			local f = split(line, "|")
			local name = f[1]
			if lowest == "" or name < lowest then
				lowest = name
			end
			if #name > #longest then
				longest = name
			end
			total = total + math.tointeger(tonumber(f[2])) + math.tointeger(tonumber(f[3]))
			local pos = split(f[4], ",")
			total = total + math.tointeger(tonumber(pos[1])) * 64 + math.tointeger(tonumber(pos[2]))
			if name == party[i].name then
				total = total + 1
			end
			i = i + 1
		end
		local p = party[k % 24 + 1]
		p.gold = (p.gold + total) % 1000
		s = (s * 7 + total + #lowest * 3 + string.byte(longest, 1)) % 1000003
	end
	return s
end
