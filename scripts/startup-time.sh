#!/bin/bash
# Time from process start to the first frame: the engine (a main-loop script
# on the run project, which prints its start-up time), the demo game
# (from the start of the process to the line its first frame prints, the
# title screen: the main scene, its scripts, sub-scenes, sprite sheet, tile
# set, sounds and music loaded) and a bare
# GLX program doing only the display, context and first-frame work
# (bench/main/glx_first_frame.cpp). Runs each RUNS times (default 7) on
# one private Xvfb, and prints every figure and the medians.
#   usage: scripts/startup-time.sh [runs]     (after make run and make build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-7}
ENGINE=build/release/orvane
REFERENCE=build/release/bench/main/glx_first_frame
for f in "$ENGINE" "$REFERENCE"; do
	[ -x "$f" ] || { echo "missing $f: run make run and make build-bench first" >&2; exit 1; }
done
mkdir -p build/run_project
[ -f build/run_project/engine.cfg ] || printf '[application]\nname="Orvane"\n[display]\nwidth=640\nheight=480\n' > build/run_project/engine.cfg
# The tick origin is set at core start-up, right after the process began:
# at the first frame it is the start-up time.
printf 'extends MainLoop\nfunc _initialize():\n\tprint("first frame after ", OS.get_ticks_msec(), " ms")\nfunc _iteration(delta):\n\treturn true\n' > build/run_project/first_frame.ov

# Milliseconds from starting the demo to its "Gem Run: first frame" line.
# The engine's output is line-buffered here (stdbuf) so the line comes when
# printed; the game is ended once it has.
demo_first_frame() {
	local fifo pid t0 line ms=""
	fifo=$(mktemp -u)
	mkfifo "$fifo"
	t0=$(date +%s%N)
	stdbuf -oL "$ENGINE" -path demo >"$fifo" 2>/dev/null &
	pid=$!
	while IFS= read -r line; do
		if [ "$line" = "Gem Run: first frame" ]; then
			ms=$((($(date +%s%N) - t0) / 1000000))
			break
		fi
	done <"$fifo"
	kill "$pid" 2>/dev/null || true
	wait "$pid" 2>/dev/null || true
	rm -f "$fifo"
	echo "$ms"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure() {
	local engine=() demo=() reference=()
	for _ in $(seq "$RUNS"); do
		engine+=("$("$ENGINE" -path build/run_project -script res://first_frame.ov 2>/dev/null | sed -n 's/^first frame after \([0-9]*\) ms$/\1/p')")
		demo+=("$(demo_first_frame)")
		reference+=("$("$REFERENCE" | sed -n 's/.*total \([0-9.]*\) ms$/\1/p')")
	done
	echo "engine (ms):    ${engine[*]}"
	echo "demo game (ms): ${demo[*]}"
	echo "reference (ms): ${reference[*]}"
	local e d r
	e=$(printf '%s\n' "${engine[@]}" | median)
	d=$(printf '%s\n' "${demo[@]}" | median)
	r=$(printf '%s\n' "${reference[@]}" | median)
	echo "median: engine $e ms, bare GLX program $r ms, ratio $(awk -v e="$e" -v r="$r" 'BEGIN { printf "%.2f", e / r }')"
	echo "median: demo game $d ms, bare GLX program $r ms, ratio $(awk -v d="$d" -v r="$r" 'BEGIN { printf "%.2f", d / r }')"
}

if [ -n "${ORVANE_STARTUP_INNER:-}" ]; then
	measure
else
	ORVANE_STARTUP_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24 +extension GLX" "$0" "$RUNS"
fi
