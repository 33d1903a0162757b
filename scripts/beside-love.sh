#!/bin/bash
# CPU per frame of 2D drawing, the engine beside LOVE 11.4 on one Xvfb.
#
# Cases (the same work on both sides, in a 1024x768 window):
#   nodes N     N moving sprites of one 16x16 texture: one Sprite node each,
#               moved by a script / one love.graphics.draw each
#   batch N     the same sprites drawn by one node in _draw / one SpriteBatch
#               refilled each frame
#   text        100 lines of 80 characters drawn each frame: draw_string /
#               love.graphics.print
#   measure     those lines measured ten times a frame: Font.get_string_size /
#               Font:getWidth
#   Both text cases use one font on both sides: a BMFont description and
#   its page that this script rasterises from DejaVu Sans at 12 pixels
#   (with a few kerning pairs of its own), read by Font.create_from_fnt and by
#   love.graphics.newFont. Before the timings, the x position of every glyph
#   of a test line (the width of each prefix) is printed by both programs and
#   compared: the script says how many agree and fails when any differ.
#   particles   1,023 particles alive, each side's own particle system
#   tiles       a 4096x4096-pixel map of 16x16 tiles from one atlas, scrolled
#               every frame: a TileMap / one static SpriteBatch of the
#               65,536 quads
# Each program prints "mark" after its warm-up frames and again after the
# timed frames; the script reads the process's CPU time (user + system, from
# /proc) at both marks, so start-up, loading and shutdown are left out. Both draw
# through Mesa's llvmpipe with one thread and no vertical sync; LOVE runs
# without its sound modules.
#   usage: scripts/beside-love.sh [frames]   (after make run)
# LOVE is only the outside reference: it is installed here when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
FRAMES=${1:-300}
WARMUP=60
ENGINE=build/release/orvane
[ -x "$ENGINE" ] || { echo "missing $ENGINE: run make run first" >&2; exit 1; }
if ! command -v love >/dev/null; then
	sudo=""
	[ "$(id -u)" -ne 0 ] && sudo="sudo"
	$sudo apt-get install -y -qq --no-install-recommends love >/dev/null
fi

work=build/beside_love
rm -rf "$work"
mkdir -p "$work"
python3 - "$work/sprite.png" <<'EOF'
import struct, sys, zlib
# A 16x16 RGBA ring: opaque edge, translucent middle.
rows = b""
for y in range(16):
    row = b"\0"
    for x in range(16):
        d = max(abs(x - 7.5), abs(y - 7.5))
        row += bytes((255, 200, 40, 255)) if d > 5 else bytes((80, 160, 255, 128))
    rows += row
def chunk(kind, data):
    c = struct.pack(">I", len(data)) + kind + data
    return c + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
# A 64x64 atlas of 16 tiles, each its own colour with a darker border.
rows = b""
for y in range(64):
    row = b"\0"
    for x in range(64):
        t = (y // 16) * 4 + x // 16
        edge = x % 16 in (0, 15) or y % 16 in (0, 15)
        c = (40 + t * 13, 255 - t * 11, (t * 67) % 256)
        row += bytes([v // 2 if edge else v for v in c] + [255])
    rows += row
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 64, 64, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1].replace("sprite.png", "atlas.png"), "wb").write(png)
EOF

# The shared font: DejaVu Sans at 12 pixels, ASCII 32-126, one page, in the
# BMFont text format; the kerning pairs are the script's own, to check that
# both readers apply them the same way.
/usr/bin/python3 - "$work" <<'EOF'
import sys
from PIL import Image, ImageDraw, ImageFont
out = sys.argv[1]
font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12)
ascent, descent = font.getmetrics()
page = Image.new("RGBA", (256, 128), (0, 0, 0, 0))
draw = ImageDraw.Draw(page)
lines, x, y, row_h = [], 1, 1, ascent + descent + 1
for code in range(32, 127):
    ch = chr(code)
    left, top, right, bottom = font.getbbox(ch)
    w, h = max(right - left, 0), max(bottom - top, 0)
    if x + w + 1 > 256:
        x, y = 1, y + row_h
    if w and h:
        draw.text((x - left, y - top), ch, font=font, fill=(255, 255, 255, 255))
    advance = int(round(font.getlength(ch)))
    lines.append("char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=0 chnl=15"
                 % (code, x, y, w, h, left, top, advance))
    x += w + 1
page.save(out + "/font.png")
kerning = [("A", "V", -1), ("V", "A", -1), ("T", "o", -1), ("L", "T", -1), ("f", "f", 1)]
with open(out + "/font.fnt", "w") as f:
    f.write('info face="DejaVu Sans" size=12 bold=0 italic=0 charset="" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=1,1\n')
    f.write("common lineHeight=%d base=%d scaleW=256 scaleH=128 pages=1 packed=0\n" % (ascent + descent, ascent))
    f.write('page id=0 file="font.png"\n')
    f.write("chars count=%d\n" % len(lines))
    f.write("\n".join(lines) + "\n")
    f.write("kernings count=%d\n" % len(kerning))
    for a, b, k in kerning:
        f.write("kerning first=%d second=%d amount=%d\n" % (ord(a), ord(b), k))
EOF

# The line whose glyph positions both programs print (it holds every kerned
# pair).
POSITIONS_LINE="AVATAR To LT off Wave. The quick brown fox jumps over the lazy dog; 0123456789,"

# One project per engine case; the count comes from the project name.
engine_project() { # dir mode count
	local dir=$1 mode=$2 count=$3
	mkdir -p "$dir"
	cp "$work/sprite.png" "$work/atlas.png" "$work/font.fnt" "$work/font.png" "$dir/"
	cat >"$dir/engine.cfg" <<EOF
[application]
main_scene="res://main.xscn"
[display]
width=1024
height=768
[autoload]
Sprites="res://main.ov"
EOF
	# The main scene is one plain node; the sprites come from an autoload.
	cp scripts/data/one_node_scene.xscn "$dir/main.xscn"
	engine_script "$mode" "$count" >"$dir/main.ov"
}

love_project() { # dir mode count
	local dir=$1 mode=$2 count=$3
	mkdir -p "$dir"
	cp "$work/sprite.png" "$work/atlas.png" "$work/font.fnt" "$work/font.png" "$dir/"
	cat >"$dir/conf.lua" <<'EOF'
function love.conf(t)
	t.window.width = 1024
	t.window.height = 768
	t.window.vsync = 0
	t.modules.audio = false
	t.modules.sound = false
	t.modules.joystick = false
end
EOF
	love_script "$mode" "$count" >"$dir/main.lua"
}

# The engine's script for a case: its set-up, its per-frame work and its
# drawing, then the shared frame counter that prints the marks.
engine_script() { # mode count
	local mode=$1 count=$2
	case "$mode" in
	nodes | batch)
		cat <<EOF
extends Node2D
const COUNT = $count
var tex
var pos = []
var vel = []
var rot = []
var sprites = []

func _ready():
	tex = load("res://sprite.png")
	var s = 7
	for i in range(COUNT):
		s = (s * 75 + 74) % 65537
		var x = s % 1024
		s = (s * 75 + 74) % 65537
		var y = s % 768
		pos.append(Vector2(x, y))
		vel.append(Vector2((i % 7) - 3, (i % 5) - 2))
		rot.append(0.0)
		if "$mode" == "nodes":
			var sp = Sprite.new()
			sp.set_texture(tex)
			sp.set_pos(pos[i])
			add_child(sp)
			sprites.append(sp)
	set_process(true)

func work():
	for i in range(COUNT):
		var p = pos[i] + vel[i]
		if p.x < 0 or p.x > 1024:
			vel[i].x = -vel[i].x
		if p.y < 0 or p.y > 768:
			vel[i].y = -vel[i].y
		pos[i] = p
		rot[i] += 0.05
		if sprites.size() > 0:
			sprites[i].set_pos(p)
			sprites[i].set_rot(rot[i])
	if sprites.size() == 0:
		update()

func _draw():
	if sprites.size() > 0:
		return
	for i in range(COUNT):
		draw_set_transform(pos[i], rot[i], Vector2(1, 1))
		draw_texture(tex, Vector2(-8, -8))
EOF
		;;
	text | measure | positions)
		cat <<EOF
extends Control
var font
var lines = []
var width = 0.0

func _ready():
	font = Font.new()
	font.create_from_fnt("res://font.fnt")
	if "$mode" == "positions":
		var line = "$POSITIONS_LINE"
		for i in range(line.length() + 1):
			print("x " + str(i) + " " + str(int(font.get_string_size(line.substr(0, i)).x)))
		get_tree().quit()
		return
	var s = 11
	for l in range(100):
		var line = ""
		for c in range(80):
			s = (s * 75 + 74) % 65537
			line += "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789.,;".substr(s % 68, 1)
		lines.append(line)
	set_process(true)

func work():
	if "$mode" == "text":
		update()
		return
	for k in range(10):
		for l in lines:
			width += font.get_string_size(l).x

func _draw():
	if "$mode" != "text":
		return
	for i in range(100):
		draw_string(font, Vector2(4, 12 + i * 7), lines[i])
EOF
		;;
	particles)
		cat <<'EOF'
extends Node2D

func _ready():
	var p = Particles2D.new()
	p.set_texture(load("res://sprite.png"))
	p.set_amount(1023)
	p.set_lifetime(2)
	p.set_param(Particles2D.PARAM_LINEAR_VELOCITY, 80)
	p.set_param(Particles2D.PARAM_SPREAD, 180)
	p.set_param(Particles2D.PARAM_GRAVITY_STRENGTH, 0)
	p.set_pos(Vector2(512, 384))
	p.set_emitting(true)
	add_child(p)
	set_process(true)

func work():
	pass
EOF
		;;
	tiles)
		cat <<'EOF'
extends Node2D
var map

func _ready():
	var atlas = load("res://atlas.png")
	var set = TileSet.new()
	for t in range(16):
		set.create_tile(t)
		set.tile_set_texture(t, atlas)
		set.tile_set_region(t, Rect2((t % 4) * 16, (t / 4) * 16, 16, 16))
	map = TileMap.new()
	map.set_tileset(set)
	map.set_cell_size(Vector2(16, 16))
	for y in range(256):
		for x in range(256):
			map.set_cell(x, y, (x * 7 + y * 13) % 16)
	add_child(map)
	set_process(true)

func work():
	map.set_pos(Vector2(-((frame * 7) % 3072), -((frame * 5) % 3072)))
EOF
		;;
	esac
	cat <<EOF

const WARMUP = $WARMUP
const FRAMES = $FRAMES
var frame = 0

func _process(delta):
	work()
	frame += 1
	if frame == WARMUP or frame == WARMUP + FRAMES:
		print("mark")
	if frame > WARMUP + FRAMES + 60:
		get_tree().quit()
EOF
}

# LOVE's program for a case, with the same frame counter.
love_script() { # mode count
	local mode=$1 count=$2
	cat <<EOF
local COUNT, WARMUP, FRAMES, MODE = $count, $WARMUP, $FRAMES, "$mode"
local frame = 0
local tex, batch, font, ps
local pos, vel, rot, lines = {}, {}, {}, {}
local width = 0
function love.load()
	tex = love.graphics.newImage("sprite.png")
	font = love.graphics.newFont("font.fnt")
	love.graphics.setFont(font)
	if MODE == "positions" then
		local line = "$POSITIONS_LINE"
		for i = 0, #line do print("x " .. i .. " " .. math.floor(font:getWidth(line:sub(1, i)))) end
		io.stdout:flush()
		love.event.quit()
		return
	end
	local s = 7
	for i = 1, COUNT do
		s = (s * 75 + 74) % 65537
		local x = s % 1024
		s = (s * 75 + 74) % 65537
		local y = s % 768
		pos[i] = { x, y }
		vel[i] = { ((i - 1) % 7) - 3, ((i - 1) % 5) - 2 }
		rot[i] = 0
	end
	if MODE == "batch" then batch = love.graphics.newSpriteBatch(tex, COUNT, "stream") end
	local chars = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789.,;"
	s = 11
	for l = 1, 100 do
		local t = {}
		for c = 1, 80 do
			s = (s * 75 + 74) % 65537
			local k = s % 68 + 1
			t[c] = chars:sub(k, k)
		end
		lines[l] = table.concat(t)
	end
	if MODE == "particles" then
		ps = love.graphics.newParticleSystem(tex, 1023)
		ps:setParticleLifetime(2)
		ps:setEmissionRate(1023 / 2)
		ps:setSpeed(80)
		ps:setSpread(2 * math.pi)
	end
	if MODE == "tiles" then
		local atlas = love.graphics.newImage("atlas.png")
		batch = love.graphics.newSpriteBatch(atlas, 65536, "static")
		local quads = {}
		for t = 0, 15 do quads[t] = love.graphics.newQuad((t % 4) * 16, math.floor(t / 4) * 16, 16, 16, 64, 64) end
		for y = 0, 255 do
			for x = 0, 255 do batch:add(quads[(x * 7 + y * 13) % 16], x * 16, y * 16) end
		end
	end
end
function love.update(dt)
	if MODE == "nodes" or MODE == "batch" then
		for i = 1, COUNT do
			local p, v = pos[i], vel[i]
			local x, y = p[1] + v[1], p[2] + v[2]
			if x < 0 or x > 1024 then v[1] = -v[1] end
			if y < 0 or y > 768 then v[2] = -v[2] end
			p[1], p[2] = x, y
			rot[i] = rot[i] + 0.05
		end
	elseif MODE == "measure" then
		for k = 1, 10 do
			for l = 1, 100 do width = width + font:getWidth(lines[l]) end
		end
	elseif MODE == "particles" then
		ps:update(dt)
	end
	frame = frame + 1
	if frame == WARMUP or frame == WARMUP + FRAMES then print("mark"); io.stdout:flush() end
	if frame > WARMUP + FRAMES + 60 then love.event.quit() end
end
function love.draw()
	if MODE == "batch" then
		batch:clear()
		for i = 1, COUNT do batch:add(pos[i][1], pos[i][2], rot[i], 1, 1, 8, 8) end
		love.graphics.draw(batch)
	elseif MODE == "nodes" then
		for i = 1, COUNT do love.graphics.draw(tex, pos[i][1], pos[i][2], rot[i], 1, 1, 8, 8) end
	elseif MODE == "text" then
		for i = 1, 100 do love.graphics.print(lines[i], 4, i * 7) end
	elseif MODE == "particles" then
		love.graphics.draw(ps, 512, 384)
	elseif MODE == "tiles" then
		love.graphics.draw(batch, -((frame * 7) % 3072), -((frame * 5) % 3072))
	end
end
EOF
}

# CPU milliseconds of PID so far (user + system).
cpu_ms() {
	local hz
	hz=$(getconf CLK_TCK)
	awk -v hz="$hz" '{ print ($14 + $15) * 1000 / hz }' "/proc/$1/stat"
}

# Runs a command, reads its CPU time at the two marks it prints; prints the
# CPU milliseconds per timed frame. The program's output goes to a file that
# is polled every 5 ms; the programs run 60 frames past their second mark, so
# the second reading is taken while they still run.
per_frame() {
	local out start="" end="" n waited=0
	out=$(mktemp)
	stdbuf -oL "$@" >"$out" 2>/dev/null &
	local pid=$!
	while kill -0 "$pid" 2>/dev/null; do
		n=$(grep -c '^mark$' "$out" || true)
		if [ -z "$start" ] && [ "$n" -ge 1 ]; then start=$(cpu_ms "$pid"); fi
		if [ "$n" -ge 2 ]; then
			end=$(cpu_ms "$pid")
			break
		fi
		sleep 0.005
		waited=$((waited + 1))
		# A program that fails before its marks is ended, not waited on.
		[ "$waited" -lt 60000 ] || break
	done
	kill "$pid" 2>/dev/null || true
	wait "$pid" 2>/dev/null || true
	rm -f "$out"
	[ -n "$end" ] || { echo "no marks from: $*" >&2; echo "nan"; return; }
	awk -v a="$start" -v b="$end" -v f="$FRAMES" 'BEGIN { printf "%.3f", (b - a) / f }'
}

run_all() {
	export LP_NUM_THREADS=1 vblank_mode=0
	if ! ls /dev/snd/pcmC* >/dev/null 2>&1; then
		export ALSA_CONFIG_PATH="$PWD/scripts/alsa-null.conf"
	fi
	# The glyph positions first: the same font must place every glyph alike.
	engine_project "$work/engine_positions" positions 1
	love_project "$work/love_positions" positions 1
	"$ENGINE" -path "$work/engine_positions" 2>/dev/null | grep '^x ' >"$work/positions_engine.txt" || true
	love "$work/love_positions" 2>/dev/null | grep '^x ' >"$work/positions_love.txt" || true
	local total same
	total=$(wc -l <"$work/positions_love.txt")
	same=$(paste -d'|' "$work/positions_engine.txt" "$work/positions_love.txt" | awk -F'|' '$1 == $2' | wc -l)
	echo "glyph x positions, one line of ${#POSITIONS_LINE} glyphs: $same of $total equal (each side's list: $work/positions_*.txt)"
	if [ "$total" -eq 0 ] || ! cmp -s "$work/positions_engine.txt" "$work/positions_love.txt"; then
		diff "$work/positions_engine.txt" "$work/positions_love.txt" | head -20 >&2 || true
		positions_failed=1
	fi
	printf '%-9s %7s %14s %14s %7s\n' case sprites "engine ms/fr" "LOVE ms/fr" ratio
	local mode count
	for c in "nodes 1000" "nodes 10000" "batch 1000" "batch 10000" "text 1" "measure 1" "particles 1" "tiles 1"; do
		read -r mode count <<<"$c"
		engine_project "$work/engine_${mode}_$count" "$mode" "$count"
		love_project "$work/love_${mode}_$count" "$mode" "$count"
		local e l
		e=$(per_frame "$ENGINE" -path "$work/engine_${mode}_$count")
		l=$(per_frame love "$work/love_${mode}_$count")
		printf '%-9s %7s %14s %14s %7s\n' "$mode" "$([ "$count" = 1 ] && echo - || echo "$count")" "$e" "$l" \
			"$(awk -v e="$e" -v l="$l" 'BEGIN { if (l > 0) printf "%.2f", e / l; else print "-" }')"
	done
}

positions_failed=0
if [ -n "${ORVANE_LOVE_INNER:-}" ]; then
	run_all
	exit "$positions_failed"
else
	ORVANE_LOVE_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24 +extension GLX" "$0" "$FRAMES"
fi
