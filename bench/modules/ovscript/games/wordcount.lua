function run(n)
	local vocab = {}
	for i = 0, 96 do vocab[i + 1] = "w" .. ((i * 31) % 97) .. "x" end
	local lines = {}
	for j = 0, 9 do
		local words = {}
		for i = 0, 199 do words[i + 1] = vocab[(i * 17 + j * 5) % 97 + 1] end
		lines[j + 1] = table.concat(words, " ")
	end
	local s = 0
	for k = 0, n - 1 do
		local counts = {}
		local size = 0
		local best = ""
		for w in string.gmatch(lines[k % 10 + 1], "[^ ]+") do
			local c = counts[w]
			if c ~= nil then
				counts[w] = c + 1
			else
				counts[w] = 1
				size = size + 1
			end
			if w > best then best = w end
		end
		s = (s + size * 7 + counts[best] + #best) % 1000003
	end
	return s
end
