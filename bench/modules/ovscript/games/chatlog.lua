function run(n)
	local names = {"ada", "bram", "cyra", "dov", "elke", "finn", "gale", "hux", "iva"}
	local texts = {"hello there", "/give sword 3", "anyone up for a raid", "/roll 20", "gg well played", "brb", "/who", "need a healer at the gate", "lol", "trade wood for stone"}
	local s = 0
	for r = 0, n - 1 do
		local chat = ""
		for j = 0, 19 do
			local k = r * 20 + j
			chat = chat .. string.format("[%02d:%02d] <%s> %s\n", (k // 60) % 24, k % 60, names[(k * 5 + r) % 9 + 1], texts[(k * 7) % 10 + 1])
		end
		local best = ""
		local digest = ""
		for line in chat:gmatch("[^\n]+") do
			local lt = line:find("<", 1, true)
			local gt = line:find(">", 1, true)
			local name = line:sub(lt + 1, gt - 1)
			if name > best then
				best = name
			end
			local text = line:sub(gt + 2)
			if text:sub(1, 1) == "/" then
				digest = digest .. name:sub(1, 2) .. ":" .. text:upper() .. ";"
			end
			local a = text:find("a", 1, true)
			s = (s + #text + (a or 0)) % 1000003
		end
		s = (s + #digest + #best + best:byte(1)) % 1000003
	end
	return s
end
