#!/bin/bash
# The demo game's frame time, in one of two modes, on a private Xvfb with
# Mesa's llvmpipe on one thread.
#
# Default mode: the demo with 1,000 extra sprites, beside the renderer's own
# benchmark of 10,000 sprites in one frame (BM_Canvas_Sprites/10000/1/0/1:
# 8x8 sprites of one texture, no lights, batched as the engine draws by
# default, into a 256x256 target). The demo
# runs from a copy (build/demo_crowd) whose settings add one autoloaded
# node: it scatters 1,000 sprites from the game's sheet over the field and
# turns them every frame, so each frame moves and redraws them beside the
# game's own floor, gems, hazards and player. A key press starts the round.
#
# --rounds: the game as it is against its first round (the demo folder of
# commit FIRST_ROUND below, taken from git: a game without text, sound,
# physics, tile map or GUI), one after the other in the same run, each in a
# round with the player standing still; then the game idle on its title
# screen with sound on ALSA's null sink: the CPU time of Mesa's rendering
# threads, of the main thread (the game and its drawing calls) and of the
# other threads (the sound driver and the rest), as shares of one core.
#
# --level3d: the game as it is (its 60 frames a second limit on) on its 3D
# level, started with Right and Return on the title screen, for 60 seconds
# unless told otherwise; Return every 5 seconds starts a new round when the
# chaser has ended one (the level is made anew each round). Prints the
# frames per second, the CPU time of the whole process per frame drawn from
# the 10th second on (and of its main thread, which runs the game and hands
# the drawing to Mesa's threads), and its resident memory at 10 seconds and
# at the end.
#
# Mesa's renderer draws on one thread unless LP_NUM_THREADS says otherwise
# (LP_NUM_THREADS=default leaves the choice to Mesa, as a game run without
# the variable has: a thread a core).
#
# The engine prints its frames per second each second with -v
# (line-buffered: a run is ended by a signal); the first two seconds
# (start-up) are left out and the median of the rest gives the frame time.
#   usage: scripts/demo-frame-time.sh [--rounds|--level3d] [seconds]   (after make run and make build-bench;
#          ENGINE=path runs another build of the engine)
set -euo pipefail
cd "$(dirname "$0")/.."
MODE=crowd
if [ "${1:-}" = "--rounds" ]; then
	MODE=rounds
	shift
elif [ "${1:-}" = "--level3d" ]; then
	MODE=level3d
	shift
fi
SECONDS_RUN=${1:-10}
[ "$MODE" = level3d ] && SECONDS_RUN=${1:-60}
# The last commit of the demo's first round.
FIRST_ROUND=cd74ef1
ENGINE=${ENGINE:-build/release/orvane}
BENCH=build/release/bench/drivers/bench_drivers
for f in "$ENGINE" $([ "$MODE" = crowd ] && echo "$BENCH"); do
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
# The game's frame-rate limit off: the frame time is what is measured.
sed -i 's/^target_fps=.*/target_fps=0/' "$crowd/engine.cfg"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Frames per second of the game in folder $1 over SECONDS_RUN seconds,
# with Return pressed once its window is up (the title screen's "Play"; the
# first round has no title screen and ignores it while playing). Prints the
# figures after the first two seconds, one a line.
run_fps() {
	local project=$1 out pid window
	out=$(mktemp)
	stdbuf -oL "$ENGINE" -path "$project" -v >"$out" 2>/dev/null &
	pid=$!
	window=$(timeout 30 xdotool search --sync --name '^Gem Run$' | head -n 1)
	sleep 1
	xdotool key --window "$window" Return 2>/dev/null
	sleep "$SECONDS_RUN"
	kill "$pid" 2>/dev/null || true
	wait "$pid" 2>/dev/null || true
	sed -n 's/^FPS: \([0-9]*\)$/\1/p' "$out" | tail -n +3
	rm -f "$out"
}

# Milliseconds a frame from frames-per-second figures on standard input.
frame_ms() { median | awk '{ printf "%.2f", 1000 / $1 }'; }

setup_sound() {
	if [ "${LP_NUM_THREADS:-}" = default ]; then
		unset LP_NUM_THREADS
	else
		export LP_NUM_THREADS=${LP_NUM_THREADS:-1}
	fi
	if ! ls /dev/snd/pcmC* >/dev/null 2>&1; then
		export ALSA_CONFIG_PATH="$PWD/scripts/alsa-null.conf"
	fi
}

measure() {
	setup_sound
	local fps
	fps=$(run_fps "$crowd")
	[ -n "$fps" ] || { echo "the demo printed no frame rate" >&2; exit 1; }
	echo "demo + 1,000 sprites, frames per second: $(echo $fps)"
	local demo_ms
	demo_ms=$(printf '%s\n' "$fps" | frame_ms)
	local bench_ms
	bench_ms=$("$BENCH" --benchmark_filter='^BM_Canvas_Sprites/10000/1/0/1$' --benchmark_repetitions=5 \
		--benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
		sed -n 's/^"BM_Canvas_Sprites\/10000\/1\/0\/1_median",[0-9]*,\([0-9.e+]*\),.*/\1/p')
	echo "median: demo + 1,000 sprites $demo_ms ms a frame; renderer, 10,000 sprites $bench_ms ms a frame"
}

# CPU ticks (user + system) of a process or a thread from its stat file.
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "$1"; }

measure_rounds() {
	setup_sound
	local first=build/demo_first_round
	rm -rf "$first"
	mkdir -p "$first"
	git archive "$FIRST_ROUND" demo | tar -x -C "$first" --strip-components=1
	local first_fps second_fps
	# The game as it is, with its frame-rate limit off.
	local unlimited=build/demo_unlimited
	rm -rf "$unlimited"
	mkdir -p "$unlimited"
	cp -r demo/. "$unlimited"/
	sed -i 's/^target_fps=.*/target_fps=0/' "$unlimited/engine.cfg"
	first_fps=$(run_fps "$first")
	second_fps=$(run_fps "$unlimited")
	[ -n "$first_fps" ] && [ -n "$second_fps" ] || { echo "a game printed no frame rate" >&2; exit 1; }
	echo "first round, frames per second:  $(echo $first_fps)"
	echo "second round, frames per second: $(echo $second_fps)"
	local a b
	a=$(printf '%s\n' "$first_fps" | frame_ms)
	b=$(printf '%s\n' "$second_fps" | frame_ms)
	echo "median: first round $a ms a frame, second round $b ms a frame, ratio $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", b / a }') (budget 1.5)"

	# Idle on the title screen: CPU over SECONDS_RUN seconds after two of
	# start-up, per thread.
	local pid hz=$(getconf CLK_TCK)
	"$ENGINE" -path demo >/dev/null 2>&1 &
	pid=$!
	timeout 30 xdotool search --sync --name '^Gem Run$' >/dev/null
	sleep 2
	local t main0 main1 render0=0 render1=0 other0=0 other1=0
	main0=$(ticks "/proc/$pid/task/$pid/stat")
	for t in /proc/$pid/task/*; do
		[ "$t" = "/proc/$pid/task/$pid" ] && continue
		case $(cat "$t/comm") in
		llvmpipe*) render0=$((render0 + $(ticks "$t/stat"))) ;;
		*) other0=$((other0 + $(ticks "$t/stat"))) ;;
		esac
	done
	sleep "$SECONDS_RUN"
	main1=$(ticks "/proc/$pid/task/$pid/stat")
	for t in /proc/$pid/task/*; do
		[ "$t" = "/proc/$pid/task/$pid" ] && continue
		case $(cat "$t/comm") in
		llvmpipe*) render1=$((render1 + $(ticks "$t/stat"))) ;;
		*) other1=$((other1 + $(ticks "$t/stat"))) ;;
		esac
	done
	kill "$pid" 2>/dev/null || true
	wait "$pid" 2>/dev/null || true
	awk -v m=$((main1 - main0)) -v r=$((render1 - render0)) -v o=$((other1 - other0)) -v hz="$hz" -v s="$SECONDS_RUN" 'BEGIN {
		f = 100 / hz / s
		printf "idle on the title screen (null sink), share of one core: Mesa rendering threads %.1f%%, main thread (game, drawing calls) %.1f%%, other threads (sound driver and the rest) %.1f%% (budget beyond rendering 5%%)\n",
			r * f, m * f, o * f }'
}

# Resident memory of a process, in KiB.
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

measure_level3d() {
	setup_sound
	local out pid window hz=$(getconf CLK_TCK) t=0 ticks0 ticks1 main0 main1 rss10 rss_end
	out=$(mktemp)
	stdbuf -oL "$ENGINE" -path demo -v >"$out" 2>/dev/null &
	pid=$!
	window=$(timeout 30 xdotool search --sync --name '^Gem Run$' | head -n 1)
	sleep 1
	xdotool key --window "$window" Right Return 2>/dev/null
	# The figures from the 10th second on, the FPS lines counted from there.
	while [ $t -lt "$SECONDS_RUN" ]; do
		sleep 1
		t=$((t + 1))
		if [ $t -eq 10 ]; then
			ticks0=$(ticks "/proc/$pid/stat")
			main0=$(ticks "/proc/$pid/task/$pid/stat")
			rss10=$(rss_kib $pid)
			from=$(grep -c '^FPS: ' "$out" || true)
		fi
		[ $((t % 5)) -eq 0 ] && xdotool key --window "$window" Return 2>/dev/null
	done
	ticks1=$(ticks "/proc/$pid/stat")
	main1=$(ticks "/proc/$pid/task/$pid/stat")
	rss_end=$(rss_kib $pid)
	kill "$pid" 2>/dev/null || true
	wait "$pid" 2>/dev/null || true
	local fps
	fps=$(sed -n 's/^FPS: \([0-9]*\)$/\1/p' "$out" | tail -n +$((from + 1)))
	rm -f "$out"
	[ -n "$fps" ] || { echo "the demo printed no frame rate" >&2; exit 1; }
	echo "3D level, frames per second from the 10th second: $(echo $fps)"
	printf '%s\n' "$fps" | awk -v ticks=$((ticks1 - ticks0)) -v main=$((main1 - main0)) -v hz="$hz" -v a="$rss10" -v b="$rss_end" -v s="$SECONDS_RUN" '
		{ frames += $1; if (min == "" || $1 < min) min = $1 }
		END {
			printf "3D level: %d frames in %d s (lowest %d a second); CPU %.2f ms a frame (the whole process; %.2f the main thread); resident memory %.1f MiB at 10 s, %.1f MiB at %d s\n",
				frames, NR, min, ticks * 1000 / hz / frames, main * 1000 / hz / frames, a / 1024, b / 1024, s
		}'
}

if [ -n "${ORVANE_FRAME_INNER:-}" ]; then
	if [ "$MODE" = rounds ]; then
		measure_rounds
	elif [ "$MODE" = level3d ]; then
		measure_level3d
	else
		measure
	fi
else
	args=("$SECONDS_RUN")
	[ "$MODE" = rounds ] && args=(--rounds "$SECONDS_RUN")
	[ "$MODE" = level3d ] && args=(--level3d "$SECONDS_RUN")
	ORVANE_FRAME_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24 +extension GLX" "$0" "${args[@]}"
fi
