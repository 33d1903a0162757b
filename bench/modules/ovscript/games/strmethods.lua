function run(n)
	local words = {"alpha", "beta", "gamma_ray", "delta", "epsilon", "zeta_x", "eta", "theta_long", "", "garnet"}
	local s = 0
	for k = 0, n - 1 do
		local w = words[k % 10 + 1]
		s = s + #w
		if string.sub(w, 1, 2) == "ga" then
			s = s + 3
		end
		local p = string.find(w, "a", 1, true)
		s = s + (p or 0)
		local sub = string.sub(w, 2, 4)
		s = s + #sub
		if sub == "et" then
			s = s + 7
		end
		s = s % 1000003
	end
	return s
end
