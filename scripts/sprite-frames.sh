#!/bin/bash
# CPU per frame of moving sprites, the engine beside LOVE 11.4 on one Xvfb,
# at several sprite counts and sizes in an 800x600 window.
#
# Cases (the same work on both sides):
#   nodes N S   N moving, turning sprites of one SxS texture: one Sprite node
#               each, moved by a script / one love.graphics.draw each
#   batch N S   the same sprites drawn by one node in _draw with
#               draw_set_transform + draw_texture / one SpriteBatch refilled
#               each frame
# N is 1,000 and 10,000, S is 16, 32 and 64 pixels. The texture is a ring:
# an opaque edge around a translucent middle, so blending does real work.
#
# Each program prints "mark" after its warm-up frames and again after the
# timed frames. The timed frames are FRAMES for the smallest case (1,000 of
# 16 pixels) and fewer as the pixels drawn grow, at least 20, so each case
# takes about as long; the warm-up is a fifth of that, at least 10. The CPU
# time of the whole process (user + system of every thread, from /proc) is
# read at both marks, and that of its main thread alone (the one that runs
# the script, the scene and the driver's vertex work; the rest is the
# software rasterizer's raster thread), printed after each round as
# "total/main". Both draw through Mesa's
# llvmpipe with one raster thread (LP_NUM_THREADS=1) and no vertical sync;
# LOVE runs without its sound modules. The engine and LOVE take turns,
# ROUNDS times per case, and the median of each side is printed.
#
# With --syscalls the heap calls over the timed frames are counted instead
# (for both programs): each runs under strace from its start, stopped only
# by the calls traced (a seccomp filter), and the brk, mmap, munmap and
# mremap calls of all threads between the writes of its two marks are
# printed per case. (Attaching strace at the first mark stops the program at
# every system call: the 10,000-sprite cases then ran past the wait limit.)
#
#   usage: scripts/sprite-frames.sh [--syscalls] [frames] [rounds]
#          (after make run; CASES="nodes:1000:32 ..." picks cases)
# LOVE is only the outside reference (scripts/install-deps.sh, bench list).
set -euo pipefail
cd "$(dirname "$0")/.."
SYSCALLS=0
if [ "${1:-}" = "--syscalls" ]; then
	SYSCALLS=1
	shift
fi
FRAMES=${1:-300}
ROUNDS=${2:-3}
WIDTH=800
HEIGHT=600
ENGINE=${ENGINE:-build/release/orvane}
CASES=${CASES:-"nodes:1000:16 nodes:1000:32 nodes:1000:64 nodes:10000:16 nodes:10000:32 nodes:10000:64 batch:1000:16 batch:1000:32 batch:1000:64 batch:10000:16 batch:10000:32 batch:10000:64"}
[ -x "$ENGINE" ] || { echo "missing $ENGINE: run make run first" >&2; exit 1; }
command -v love >/dev/null || { echo "missing love: bash scripts/install-deps.sh all" >&2; exit 1; }
[ "$SYSCALLS" = 0 ] || command -v strace >/dev/null || { echo "missing strace" >&2; exit 1; }

work=build/sprite_frames
rm -rf "$work"
mkdir -p "$work"
python3 - "$work" <<'EOF'
import struct, sys, zlib
def chunk(kind, data):
    c = struct.pack(">I", len(data)) + kind + data
    return c + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
for n in (16, 32, 64):
    rows = b""
    half = (n - 1) / 2
    for y in range(n):
        row = b"\0"
        for x in range(n):
            d = max(abs(x - half), abs(y - half))
            row += bytes((255, 200, 40, 255)) if d > n * 5 / 16 else bytes((80, 160, 255, 128))
        rows += row
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    open("%s/sprite%d.png" % (sys.argv[1], n), "wb").write(png)
EOF

engine_project() { # dir mode count size
	local dir=$1 mode=$2 count=$3 size=$4
	mkdir -p "$dir"
	cp "$work/sprite$size.png" "$dir/sprite.png"
	cat >"$dir/engine.cfg" <<EOF
[application]
main_scene="res://main.xscn"
[display]
width=$WIDTH
height=$HEIGHT
[autoload]
Sprites="res://main.ov"
EOF
	# The main scene is one plain node; the sprites come from an autoload.
	cp scripts/data/one_node_scene.xscn "$dir/main.xscn"
	cat >"$dir/main.ov" <<EOF
extends Node2D
const COUNT = $count
const HALF = $((size / 2))
const WARMUP = $WARMUP
const FRAMES = $CASE_FRAMES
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
		var x = s % $WIDTH
		s = (s * 75 + 74) % 65537
		var y = s % $HEIGHT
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
		if p.x < 0 or p.x > $WIDTH:
			vel[i].x = -vel[i].x
		if p.y < 0 or p.y > $HEIGHT:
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
	if frame > WARMUP + FRAMES + 10:
		get_tree().quit()

func _draw():
	if sprites.size() > 0:
		return
	for i in range(COUNT):
		draw_set_transform(pos[i], rot[i], Vector2(1, 1))
		draw_texture(tex, Vector2(-HALF, -HALF))
EOF
}

love_project() { # dir mode count size
	local dir=$1 mode=$2 count=$3 size=$4
	mkdir -p "$dir"
	cp "$work/sprite$size.png" "$dir/sprite.png"
	cat >"$dir/conf.lua" <<EOF
function love.conf(t)
	t.window.width = $WIDTH
	t.window.height = $HEIGHT
	t.window.vsync = 0
	t.modules.audio = false
	t.modules.sound = false
	t.modules.joystick = false
end
EOF
	cat >"$dir/main.lua" <<EOF
local COUNT, HALF, WARMUP, FRAMES, MODE = $count, $((size / 2)), $WARMUP, $CASE_FRAMES, "$mode"
local frame = 0
local tex, batch
local pos, vel, rot = {}, {}, {}
function love.load()
	tex = love.graphics.newImage("sprite.png")
	local s = 7
	for i = 1, COUNT do
		s = (s * 75 + 74) % 65537
		local x = s % $WIDTH
		s = (s * 75 + 74) % 65537
		local y = s % $HEIGHT
		pos[i] = { x, y }
		vel[i] = { ((i - 1) % 7) - 3, ((i - 1) % 5) - 2 }
		rot[i] = 0
	end
	if MODE == "batch" then batch = love.graphics.newSpriteBatch(tex, COUNT, "stream") end
end
function love.update(dt)
	for i = 1, COUNT do
		local p, v = pos[i], vel[i]
		local x, y = p[1] + v[1], p[2] + v[2]
		if x < 0 or x > $WIDTH then v[1] = -v[1] end
		if y < 0 or y > $HEIGHT then v[2] = -v[2] end
		p[1], p[2] = x, y
		rot[i] = rot[i] + 0.05
	end
	frame = frame + 1
	if frame == WARMUP or frame == WARMUP + FRAMES then print("mark"); io.stdout:flush() end
	if frame > WARMUP + FRAMES + 10 then love.event.quit() end
end
function love.draw()
	if MODE == "batch" then
		batch:clear()
		for i = 1, COUNT do batch:add(pos[i][1], pos[i][2], rot[i], 1, 1, HALF, HALF) end
		love.graphics.draw(batch)
	else
		for i = 1, COUNT do love.graphics.draw(tex, pos[i][1], pos[i][2], rot[i], 1, 1, HALF, HALF) end
	end
end
EOF
}

# CPU milliseconds of PID so far (user + system of all its threads), then
# of its main thread alone.
cpu_ms() {
	awk -v hz="$(getconf CLK_TCK)" '{ printf "%s ", ($14 + $15) * 1000 / hz }' "/proc/$1/stat" "/proc/$1/task/$1/stat"
}

# Runs a command and watches for its two marks (its output is polled every
# 5 ms; the programs run 10 frames past the second mark, so the second
# reading is taken while they still run). Prints the CPU milliseconds per
# timed frame, of the whole process and of its main thread: "total/main".
per_frame() {
	local out start="" end="" n waited=0
	out=$(mktemp)
	stdbuf -oL "$@" >"$out" 2>/dev/null &
	local pid=$!
	while kill -0 "$pid" 2>/dev/null; do
		n=$(grep -c '^mark$' "$out" || true)
		if [ -z "$start" ] && [ "$n" -ge 1 ]; then
			start=$(cpu_ms "$pid")
		fi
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
	if [ -z "$end" ]; then
		echo "no marks from: $*" >&2
		echo "nan/nan"
	else
		echo "$start $end" | awk -v f="$CASE_FRAMES" '{ printf "%.3f/%.3f", ($3 - $1) / f, ($4 - $2) / f }'
	fi
}

# Runs a command to its end under strace and prints the heap calls of all
# its threads between its two marks. Each line of the log starts with the
# thread's ID and then the call; a call another thread interrupts shows
# once with its name and again as "<... resumed>", which is not counted.
# A program that does not end within 20 minutes is stopped.
heap_calls() {
	local trace
	trace=$(mktemp)
	timeout 1200 strace -f -qq --seccomp-bpf -e trace=brk,mmap,munmap,mremap,write -e signal=none -o "$trace" stdbuf -oL "$@" >/dev/null 2>&1 || true
	awk '$2 == "write(1," && $3 ~ /^"mark/ { marks++; next }
		marks == 1 && $2 ~ /^(brk|mmap|munmap|mremap)\(/ { split($2, name, "("); c[name[1]]++ }
		END {
			if (marks < 2) printf "no marks";
			else printf "brk %d mmap %d munmap %d mremap %d", c["brk"], c["mmap"], c["munmap"], c["mremap"]
		}' "$trace"
	rm -f "$trace"
}

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run_all() {
	export LP_NUM_THREADS=1 vblank_mode=0
	if ! ls /dev/snd/pcmC* >/dev/null 2>&1; then
		export ALSA_CONFIG_PATH="$PWD/scripts/alsa-null.conf"
	fi
	if [ "$SYSCALLS" = 1 ]; then
		printf '%-6s %7s %5s  %s\n' case sprites size "heap calls over $FRAMES frames"
	else
		printf '%-6s %7s %5s %6s %13s %13s %7s   (medians of %s rounds)\n' case sprites size frames "engine ms/fr" "LOVE ms/fr" ratio "$ROUNDS"
	fi
	local c mode count size
	for c in $CASES; do
		IFS=: read -r mode count size <<<"$c"
		if [ "$SYSCALLS" = 1 ]; then
			CASE_FRAMES=$FRAMES
		else
			CASE_FRAMES=$((FRAMES * 256000 / (count * size * size)))
			CASE_FRAMES=$((CASE_FRAMES > FRAMES ? FRAMES : CASE_FRAMES < 20 ? 20 : CASE_FRAMES))
		fi
		WARMUP=$((CASE_FRAMES / 5 < 10 ? 10 : CASE_FRAMES / 5))
		local name="${mode}_${count}_$size"
		engine_project "$work/engine_$name" "$mode" "$count" "$size"
		love_project "$work/love_$name" "$mode" "$count" "$size"
		if [ "$SYSCALLS" = 1 ]; then
			printf '%-6s %7s %5s  engine: %s; LOVE: %s\n' "$mode" "$count" "$size" "$(heap_calls "$ENGINE" -path "$work/engine_$name")" "$(heap_calls love "$work/love_$name")"
			continue
		fi
		local es="" ls="" r e l
		for ((r = 0; r < ROUNDS; r++)); do
			es="$es $(per_frame "$ENGINE" -path "$work/engine_$name")"
			ls="$ls $(per_frame love "$work/love_$name")"
		done
		e=$(echo "$es" | tr ' ' '\n' | cut -d/ -f1 | median)
		l=$(echo "$ls" | tr ' ' '\n' | cut -d/ -f1 | median)
		printf '%-6s %7s %5s %6s %13s %13s %7s   (engine%s; LOVE%s)\n' "$mode" "$count" "$size" "$CASE_FRAMES" "$e" "$l" \
			"$(awk -v e="$e" -v l="$l" 'BEGIN { if (l > 0) printf "%.2f", e / l; else print "-" }')" "$es" "$ls"
	done
}

if [ -n "${ORVANE_SPRITES_INNER:-}" ]; then
	run_all
else
	ORVANE_SPRITES_INNER=1 SYSCALLS=$SYSCALLS xvfb-run -a -s "-screen 0 ${WIDTH}x${HEIGHT}x24 +extension GLX" "$0" $([ "$SYSCALLS" = 1 ] && echo --syscalls) "$FRAMES" "$ROUNDS"
fi
