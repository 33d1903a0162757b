#!/bin/bash
# Time from process start to the first frame, beside LOVE 11.4 in the same run:
# - the engine on an empty project (a main-loop script and nothing else,
#   640x480) and LOVE's empty game (a main.lua that only notes its frames,
#   640x480): the CPU time of the whole process (user + system, all threads,
#   from /proc) when the first frame has been drawn, and the wall-clock time;
# - the demo game: from the start of the process to the line its first frame
#   prints (the title screen: the main scene, its scripts, sub-scenes, sprite
#   sheet, tile set, sounds and music loaded), CPU and wall-clock;
# - a bare GLX program doing only the display, context and first-frame work
#   (bench/main/glx_first_frame.cpp), CPU and wall-clock: the floor under
#   both programs' figures.
# Each program prints a line once its first frame is drawn (the empty
# project and LOVE's game on their second frame's update, which comes after
# the first frame's swap) and then waits, so the CPU read at that line holds
# nothing of later frames or of shutting down. Runs each RUNS times (default
# 7), taking turns, on one private Xvfb, with ALSA's null sink when the
# machine has no sound card, and prints every figure and the medians.
#   usage: scripts/startup-time.sh [runs]     (after make run and make build-bench;
#          ENGINE=path times another build of the engine)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-7}
ENGINE=${ENGINE:-build/release/orvane}
REFERENCE=build/release/bench/main/glx_first_frame
for f in "$ENGINE" "$REFERENCE"; do
	[ -x "$f" ] || { echo "missing $f: run make run and make build-bench first" >&2; exit 1; }
done
command -v love >/dev/null || { echo "missing love (LOVE 11.4): scripts/install-deps.sh all installs it" >&2; exit 1; }

mkdir -p build/run_project
[ -f build/run_project/engine.cfg ] || printf '[application]\nname="Orvane"\n[display]\nwidth=640\nheight=480\n' > build/run_project/engine.cfg
# The tick origin is set at core start-up, right after the process began.
printf 'extends MainLoop\nvar frames = 0\nfunc _idle(delta):\n\tframes += 1\n\tif frames == 2:\n\t\tprint("first frame after ", OS.get_ticks_msec(), " ms")\n\t\tOS.delay_msec(60000)\n\treturn false\n' > build/run_project/first_frame.ov
love_game=build/love_empty
mkdir -p "$love_game"
printf 'function love.conf(t)\n\tt.window.width = 640\n\tt.window.height = 480\n\tt.window.vsync = 0\nend\n' > "$love_game/conf.lua"
printf 'local frames = 0\nfunction love.update(dt)\n\tframes = frames + 1\n\tif frames == 2 then\n\t\tio.write("first frame\\n")\n\t\tio.flush()\n\t\tlove.timer.sleep(60)\n\tend\nend\n' > "$love_game/main.lua"

HZ=$(getconf CLK_TCK)

# "CPU-ms wall-ms" of the command given, read when it prints a line that
# starts with $FIRST; the process is ended then. Its output is line-buffered
# here (stdbuf) so the line comes when printed.
to_first_frame() {
	local fifo pid t0 line out=""
	fifo=$(mktemp -u)
	mkfifo "$fifo"
	t0=$(date +%s%N)
	stdbuf -oL "$@" >"$fifo" 2>/dev/null &
	pid=$!
	while IFS= read -r line; do
		if [ "${line#"$FIRST"}" != "$line" ]; then
			local wall=$((($(date +%s%N) - t0) / 1000000))
			local cpu
			cpu=$(awk -v hz="$HZ" '{ sub(/^.*\) /, ""); print ($12 + $13) * 1000 / hz }' "/proc/$pid/stat")
			out="$cpu $wall"
			break
		fi
	done <"$fifo"
	# Killed outright: the figures are read, and LOVE takes a terminate
	# signal only once its minute of sleep is over.
	kill -KILL "$pid" 2>/dev/null || true
	wait "$pid" 2>/dev/null || true
	rm -f "$fifo"
	echo "$out"
}

# "CPU-ms wall-ms" of the bare GLX program: its CPU (user + system, from
# the shell's own accounting of the child, to the millisecond) and the total
# it prints.
reference_run() {
	local TIMEFORMAT='%3U %3S' out times wall
	out=$(mktemp)
	times=$( { time "$REFERENCE" >"$out" 2>/dev/null; } 2>&1)
	wall=$(sed -n 's/.*total \([0-9.]*\) ms$/\1/p' "$out")
	rm -f "$out"
	echo "$(awk -v t="$times" 'BEGIN { split(t, a, " "); printf "%.0f", (a[1] + a[2]) * 1000 }') $wall"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure() {
	if ! ls /dev/snd/pcmC* >/dev/null 2>&1; then
		export ALSA_CONFIG_PATH="$PWD/scripts/alsa-null.conf"
		# ALSA's null sink never makes a writer wait. The engine's driver
		# thread keeps to the mix rate by itself, but LOVE's OpenAL mixer
		# would mix as fast as it can from its start to the first frame, and
		# LOVE's figure would hold that spinning thread (about 130 ms of the
		# 270 it then measures). OpenAL's own null output waits out each
		# period as a sound card does.
		export ALSOFT_DRIVERS=null
	fi
	local engine_cpu=() engine_wall=() love_cpu=() love_wall=() demo_cpu=() demo_wall=() reference=() reference_cpu=() r
	for _ in $(seq "$RUNS"); do
		r=$(FIRST="first frame after" to_first_frame "$ENGINE" -path build/run_project -script res://first_frame.ov)
		engine_cpu+=("${r% *}")
		engine_wall+=("${r#* }")
		r=$(FIRST="first frame" to_first_frame love "$love_game")
		love_cpu+=("${r% *}")
		love_wall+=("${r#* }")
		r=$(FIRST="Gem Run: first frame" to_first_frame "$ENGINE" -path demo)
		demo_cpu+=("${r% *}")
		demo_wall+=("${r#* }")
		r=$(reference_run)
		reference+=("${r#* }")
		reference_cpu+=("${r% *}")
	done
	echo "empty project, CPU (ms):       ${engine_cpu[*]}"
	echo "empty project, wall (ms):      ${engine_wall[*]}"
	echo "LOVE's empty game, CPU (ms):   ${love_cpu[*]}"
	echo "LOVE's empty game, wall (ms):  ${love_wall[*]}"
	echo "demo game, CPU (ms):           ${demo_cpu[*]}"
	echo "demo game, wall (ms):          ${demo_wall[*]}"
	echo "bare GLX program, CPU (ms):    ${reference_cpu[*]}"
	echo "bare GLX program, wall (ms):   ${reference[*]}"
	local ec ew lc lw dc dw rw rc
	ec=$(printf '%s\n' "${engine_cpu[@]}" | median)
	ew=$(printf '%s\n' "${engine_wall[@]}" | median)
	lc=$(printf '%s\n' "${love_cpu[@]}" | median)
	lw=$(printf '%s\n' "${love_wall[@]}" | median)
	dc=$(printf '%s\n' "${demo_cpu[@]}" | median)
	dw=$(printf '%s\n' "${demo_wall[@]}" | median)
	rw=$(printf '%s\n' "${reference[@]}" | median)
	rc=$(printf '%s\n' "${reference_cpu[@]}" | median)
	echo "median: empty project $ec ms of CPU ($ew ms wall), LOVE's empty game $lc ms of CPU ($lw ms wall), CPU ratio $(awk -v e="$ec" -v l="$lc" 'BEGIN { printf "%.2f", e / l }')"
	echo "median: demo game $dc ms of CPU ($dw ms wall), bare GLX program $rw ms wall, wall ratio $(awk -v d="$dw" -v r="$rw" 'BEGIN { printf "%.2f", d / r }')"
	echo "median: bare GLX program $rc ms of CPU, the least any program spends on this display's driver, window and context: $(awk -v r="$rc" -v l="$lc" 'BEGIN { printf "%.2f", r / l }') of LOVE's"
}

if [ -n "${ORVANE_STARTUP_INNER:-}" ]; then
	measure
else
	ORVANE_STARTUP_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24 +extension GLX" "$0" "$RUNS"
fi
