#!/bin/bash
# Frame time of the demo game with 1,000 extra sprites, beside the renderer's
# own benchmark of 10,000 sprites in one frame (BM_Canvas_Sprites/10000/1/0:
# 8x8 sprites of one texture, no lights, into a 256x256 target).
#
# The demo runs from a copy (build/demo_crowd) whose settings add one
# autoloaded node: it scatters 1,000 sprites from the game's sheet over the
# field and turns them every frame, so each frame moves and redraws them
# beside the game's own floor, gems, hazards and player. The engine prints
# its frames per second each second with -v (line-buffered: the run is ended
# by a signal); the first two seconds (start-up)
# are left out and the median of the rest gives the frame time. Both run on
# one private Xvfb with Mesa's llvmpipe on one thread, as the benchmark does.
#   usage: scripts/demo-frame-time.sh [seconds]   (after make run and make build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_RUN=${1:-10}
ENGINE=build/release/orvane
BENCH=build/release/bench/drivers/bench_drivers
for f in "$ENGINE" "$BENCH"; do
	[ -x "$f" ] || { echo "missing $f: run make run and make build-bench first" >&2; exit 1; }
done

crowd=build/demo_crowd
rm -rf "$crowd"
mkdir -p "$crowd"
cp -r demo/. "$crowd"/
rm -f "$crowd"/*.py
cat >"$crowd/crowd.ov" <<'EOF'
# 1,000 sprites from the game's sheet over the field, turned every frame.
extends Node2D

var sprites = []

func _ready():
	# Above the game's floor, which the main scene draws after this node.
	set_z(1)
	var sheet = load("res://sprites.png")
	var seed_state = 7
	for i in range(1000):
		var s = Sprite.new()
		s.set_texture(sheet)
		s.set_region(true)
		s.set_region_rect(Rect2((i % 3) * 32, 0, 32, 32))
		seed_state = (seed_state * 75 + 74) % 65537
		var x = -464 + seed_state % 928
		seed_state = (seed_state * 75 + 74) % 65537
		var y = -336 + seed_state % 672
		s.set_pos(Vector2(x, y))
		add_child(s)
		sprites.append(s)
	set_process(true)

func _process(delta):
	for s in sprites:
		s.rotate(delta)
EOF
printf '\n[autoload]\n\nCrowd="res://crowd.ov"\n' >>"$crowd/engine.cfg"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure() {
	export LP_NUM_THREADS=1
	if ! ls /dev/snd/pcmC* >/dev/null 2>&1; then
		export ALSA_CONFIG_PATH="$PWD/scripts/alsa-null.conf"
	fi
	local out fps
	out=$(timeout "$SECONDS_RUN" stdbuf -oL "$ENGINE" -path "$crowd" -v 2>/dev/null || true)
	fps=$(printf '%s\n' "$out" | sed -n 's/^FPS: \([0-9]*\)$/\1/p' | tail -n +3)
	[ -n "$fps" ] || { echo "the demo printed no frame rate" >&2; exit 1; }
	echo "demo + 1,000 sprites, frames per second: $(echo $fps)"
	local f
	f=$(printf '%s\n' "$fps" | median)
	local demo_ms
	demo_ms=$(awk -v f="$f" 'BEGIN { printf "%.2f", 1000 / f }')
	local bench_ms
	bench_ms=$("$BENCH" --benchmark_filter='^BM_Canvas_Sprites/10000/1/0$' --benchmark_repetitions=5 \
		--benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
		sed -n 's/^"BM_Canvas_Sprites\/10000\/1\/0_median",[0-9]*,\([0-9.e+]*\),.*/\1/p')
	echo "median: demo + 1,000 sprites $demo_ms ms a frame; renderer, 10,000 sprites $bench_ms ms a frame"
}

if [ -n "${ORVANE_FRAME_INNER:-}" ]; then
	measure
else
	ORVANE_FRAME_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24 +extension GLX" "$0" "$SECONDS_RUN"
fi
