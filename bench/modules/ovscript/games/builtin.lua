local names = {"a", "bb", "ccc", "dddd", "eeeee", "ffffff", "g", "hh"}

function run(n)
	local r = {name = ""}
	local s = 0
	for i = 0, n - 1 do
		r["name"] = names[i % 8 + 1]
		s = (s + #r["name"]) % 1000003
		r.name = names[(i + 3) % 8 + 1]
		s = (s + #r.name * 3) % 1000003
	end
	return s
end
