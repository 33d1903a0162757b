local function before(a, b)
	if a[2] ~= b[2] then return a[2] > b[2] end
	return a[1] < b[1]
end

function run(n)
	local syll = {"ka", "lo", "mi", "ne", "ru", "so", "ta", "vi"}
	local vocab = {}
	for i = 0, 119 do
		vocab[i] = syll[i % 8 + 1] .. syll[(i // 8) % 8 + 1] .. syll[i // 64 + 1]
	end
	local texts = {}
	for t = 0, 9 do
		local words = {vocab[t]}
		for i = 1, 299 do words[#words + 1] = vocab[(i * i + t * 31) % 120] end
		texts[t] = table.concat(words, " ")
	end
	local s = 0
	for k = 0, n - 1 do
		local counts = {}
		for w in texts[k % 10]:gmatch("[^ ]+") do
			counts[w] = (counts[w] or 0) + 1
		end
		local pairs_ = {}
		for w, c in pairs(counts) do pairs_[#pairs_ + 1] = {w, c} end
		table.sort(pairs_, before)
		for r = 1, 10 do
			local p = pairs_[r]
			s = (s * 31 + p[2] * r + #p[1] + p[1]:byte(1)) % 1000003
		end
	end
	return s
end
