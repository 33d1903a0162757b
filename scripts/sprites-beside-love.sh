#!/bin/bash
# CPU per frame of moving sprites, the engine beside LOVE 11.4 on one Xvfb.
#
# Four cases, each with 1,000 and 10,000 sprites of one 16x16 texture that
# turn and drift every frame in a 1024x768 window:
#   nodes   the engine: one Sprite node per sprite, moved by a script;
#           LOVE: one love.graphics.draw per sprite;
#   batch   the engine: one node drawing every sprite in _draw;
#           LOVE: one SpriteBatch refilled and drawn each frame.
# Each program prints "mark" after its warm-up frames and again after the
# timed frames; the script reads the process's CPU time (user + system, from
# /proc) at both marks, so start-up and loading are left out. Both draw
# through Mesa's llvmpipe with one thread and no vertical sync.
#   usage: scripts/sprites-beside-love.sh [frames]   (after make run)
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

work=build/sprites_beside_love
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
EOF

# One project per engine case; the count comes from the project name.
engine_project() { # dir mode count
	local dir=$1 mode=$2 count=$3
	mkdir -p "$dir"
	cp "$work/sprite.png" "$dir/"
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
	cat >"$dir/main.xscn" <<'EOF'
<?xml version="1.0" encoding="UTF-8" ?>
<resource_file type="PackedScene" subresource_count="2" version="2.0" version_name="Orvane Engine v2.0.alpha.custom_build">
	<main_resource>
		<dictionary name="_bundled" shared="false">
			<string> "conn_count" </string>
			<int> 0 </int>
			<string> "conns" </string>
			<int_array  len="0"> </int_array>
			<string> "names" </string>
			<string_array  len="2">
				<string> "Main" </string>
				<string> "Node" </string>
			</string_array>
			<string> "node_count" </string>
			<int> 1 </int>
			<string> "nodes" </string>
			<int_array  len="7"> -1, -1, 1, 0, -1, 0, 0 </int_array>
			<string> "variants" </string>
			<array  len="0" shared="false">
			</array>
			<string> "version" </string>
			<int> 1 </int>
		</dictionary>
	</main_resource>
</resource_file>
EOF
	cat >"$dir/main.ov" <<EOF
extends Node2D

const COUNT = $count
const WARMUP = $WARMUP
const FRAMES = $FRAMES
var tex
var pos = []
var vel = []
var rot = []
var sprites = []
var frame = 0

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

func _process(delta):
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
	frame += 1
	if frame == WARMUP or frame == WARMUP + FRAMES:
		print("mark")
	if frame > WARMUP + FRAMES:
		get_tree().quit()

func _draw():
	if sprites.size() > 0:
		return
	for i in range(COUNT):
		draw_set_transform(pos[i], rot[i], Vector2(1, 1))
		draw_texture(tex, Vector2(-8, -8))
EOF
}

love_project() { # dir mode count
	local dir=$1 mode=$2 count=$3
	mkdir -p "$dir"
	cp "$work/sprite.png" "$dir/"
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
	cat >"$dir/main.lua" <<EOF
local COUNT, WARMUP, FRAMES, MODE = $count, $WARMUP, $FRAMES, "$mode"
local tex, batch
local pos, vel, rot = {}, {}, {}
local frame = 0
function love.load()
	tex = love.graphics.newImage("sprite.png")
	if MODE == "batch" then batch = love.graphics.newSpriteBatch(tex, COUNT, "stream") end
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
end
function love.update(dt)
	for i = 1, COUNT do
		local p, v = pos[i], vel[i]
		local x, y = p[1] + v[1], p[2] + v[2]
		if x < 0 or x > 1024 then v[1] = -v[1] end
		if y < 0 or y > 768 then v[2] = -v[2] end
		p[1], p[2] = x, y
		rot[i] = rot[i] + 0.05
	end
	frame = frame + 1
	if frame == WARMUP or frame == WARMUP + FRAMES then print("mark"); io.stdout:flush() end
	if frame > WARMUP + FRAMES then love.event.quit() end
end
function love.draw()
	if MODE == "batch" then
		batch:clear()
		for i = 1, COUNT do batch:add(pos[i][1], pos[i][2], rot[i], 1, 1, 8, 8) end
		love.graphics.draw(batch)
	else
		for i = 1, COUNT do love.graphics.draw(tex, pos[i][1], pos[i][2], rot[i], 1, 1, 8, 8) end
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
# CPU milliseconds per timed frame.
per_frame() {
	local start="" end="" line
	coproc RUN { exec stdbuf -oL "$@" 2>/dev/null; }
	local pid=$RUN_PID
	while IFS= read -r line <&"${RUN[0]}"; do
		if [ "$line" = "mark" ]; then
			if [ -z "$start" ]; then start=$(cpu_ms "$pid"); else end=$(cpu_ms "$pid"); break; fi
		fi
	done
	wait "$pid" 2>/dev/null || true
	[ -n "$end" ] || { echo "no marks from: $*" >&2; echo "nan"; return; }
	awk -v a="$start" -v b="$end" -v f="$FRAMES" 'BEGIN { printf "%.3f", (b - a) / f }'
}

run_all() {
	export LP_NUM_THREADS=1 vblank_mode=0
	if ! ls /dev/snd/pcmC* >/dev/null 2>&1; then
		export ALSA_CONFIG_PATH="$PWD/scripts/alsa-null.conf"
	fi
	printf '%-6s %7s %14s %14s %7s\n' case sprites "engine ms/fr" "LOVE ms/fr" ratio
	for mode in nodes batch; do
		for count in 1000 10000; do
			engine_project "$work/engine_${mode}_$count" "$mode" "$count"
			love_project "$work/love_${mode}_$count" "$mode" "$count"
			local e l
			e=$(per_frame "$ENGINE" -path "$work/engine_${mode}_$count")
			l=$(per_frame love "$work/love_${mode}_$count")
			printf '%-6s %7d %14s %14s %7s\n' "$mode" "$count" "$e" "$l" \
				"$(awk -v e="$e" -v l="$l" 'BEGIN { if (l > 0) printf "%.2f", e / l; else print "-" }')"
		done
	done
}

if [ -n "${ORVANE_LOVE_INNER:-}" ]; then
	run_all
else
	ORVANE_LOVE_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24 +extension GLX" "$0" "$FRAMES"
fi
