#!/bin/bash
# Time from process start to the first frame: the engine (the built-in string
# test on the run project, which prints its start-up time) beside a bare
# GLX program doing only the display, context and first-frame work
# (bench/main/glx_first_frame.cpp). Runs each RUNS times (default 7) on
# one private Xvfb, and prints every figure and the medians.
#   usage: scripts/startup-time.sh [runs]     (after make run and make build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-7}
ENGINE=build/release/orvane
REFERENCE=build/bench/bench/main/glx_first_frame
for f in "$ENGINE" "$REFERENCE"; do
	[ -x "$f" ] || { echo "missing $f: run make run and make build-bench first" >&2; exit 1; }
done
mkdir -p build/run_project
[ -f build/run_project/engine.cfg ] || printf '[application]\nname="Orvane"\n[display]\nwidth=640\nheight=480\n' > build/run_project/engine.cfg

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure() {
	local engine=() reference=()
	for _ in $(seq "$RUNS"); do
		engine+=("$("$ENGINE" -path build/run_project -test string 2>/dev/null | sed -n 's/^test string: first frame after \([0-9]*\) ms$/\1/p')")
		reference+=("$("$REFERENCE" | sed -n 's/.*total \([0-9.]*\) ms$/\1/p')")
	done
	echo "engine (ms):    ${engine[*]}"
	echo "reference (ms): ${reference[*]}"
	local e r
	e=$(printf '%s\n' "${engine[@]}" | median)
	r=$(printf '%s\n' "${reference[@]}" | median)
	echo "median: engine $e ms, bare GLX program $r ms, ratio $(awk -v e="$e" -v r="$r" 'BEGIN { printf "%.2f", e / r }')"
}

if [ -n "${ORVANE_STARTUP_INNER:-}" ]; then
	measure
else
	ORVANE_STARTUP_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24 +extension GLX" "$0" "$RUNS"
fi
