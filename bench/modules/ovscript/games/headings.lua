local function trunc(a) if a >= 0 then return math.floor(a) else return -math.floor(-a) end end
function run(n)
  local count = 128
  local px, py, age, head = {}, {}, {}, {}
  local dx = {1, 0, -1, 0}
  local dy = {0, 1, 0, -1}
  for i = 0, count - 1 do
    px[i] = i % 16 * 4; py[i] = i // 16 * 4
    age[i] = (i % 32) * 0.25; head[i] = i % 4
  end
  local resets = 0
  for f = 1, n do
    for i = 0, count - 1 do
      local h = head[i]
      px[i] = px[i] + dx[h + 1] * 0.5; py[i] = py[i] + dy[h + 1] * 0.5
      age[i] = age[i] + 0.25
      local x, y = px[i], py[i]
      if x > 64 or x < 0 or y > 64 or y < 0 then
        head[i] = (head[i] + 2) % 4
        px[i] = x + dx[head[i] + 1]; py[i] = y + dy[head[i] + 1]
      elseif age[i] > 16 then
        age[i] = 0.0
        head[i] = (head[i] + 1) % 4
        resets = resets + 1
      end
    end
  end
  local s = resets
  for i = 0, count - 1 do
    s = (s * 17 + trunc(px[i] * 2) * 3 + trunc(py[i] * 2) + trunc(age[i] * 4) + head[i]) % 1000003
  end
  return s
end
