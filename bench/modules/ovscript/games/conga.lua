function run(n)
	local lead = {x = 0, y = 0, stamina = 1000000, rests = 0, ahead = nil, behind = nil}
	local last = lead
	for i = 0, 39 do
		local d = {x = -i * 3, y = 0, stamina = 20 + i % 7, rests = 0, ahead = last, behind = nil}
		last.behind = d
		last = d
	end
	local close = 0
	for beat = 0, n - 1 do
		lead.x = lead.x + 2
		lead.y = (beat % 23) - 11
		local d = lead.behind
		while d ~= nil do
			local a = d.ahead
			if d.stamina > 0 then
				d.x = d.x + (a.x - d.x) // 2
				d.y = d.y + (a.y - d.y + 60) // 3 - 20
				d.stamina = d.stamina - 1
			else
				d.rests = d.rests + 1
				if d.rests >= 4 then
					d.rests = 0
					d.stamina = 15
				end
			end
			d = d.behind
		end
		local e = last
		while e.ahead ~= nil do
			if e.ahead.x - e.x < 3 then
				close = close + 1
			end
			e = e.ahead
		end
	end
	local s = 0
	local d = lead
	while d ~= nil do
		s = (s * 7 + d.x + 100000 + (d.y + 20) * 3 + d.stamina) % 1000003
		d = d.behind
	end
	return (s + close) % 1000003
end
