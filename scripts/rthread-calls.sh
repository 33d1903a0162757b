#!/bin/bash
# Visual server calls through a game, per render thread model: a main-loop
# script makes, in one frame, 10^6 calls that return nothing
# (VS.camera_set_transform) and then one that returns a value (so every call
# before it has run), then 10^5 calls that return a value
# (VS.material_get_param, two arguments: nothing printed), each a round trip
# to the server thread with a render thread. Runs "-rthread safe" (thread
# model 1, the default) and "-rthread separate" (model 2) alternately, RUNS
# times each (default 5), pinned to CORES (default 11,12), on one private
# Xvfb, and prints every figure, each run's ratio separate / safe for the
# 10^6 calls, the medians and the ratios of the medians.
#   usage: scripts/rthread-calls.sh [runs] [cores]     (after make run)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-5}
CORES=${2:-11,12}
ENGINE=build/release/orvane
[ -x "$ENGINE" ] || { echo "missing $ENGINE: run make run first" >&2; exit 1; }
PROJECT=build/rthread_calls
mkdir -p "$PROJECT"
printf '[application]\nname="Calls"\n[display]\nwidth=320\nheight=240\n' > "$PROJECT/engine.cfg"
cat > "$PROJECT/calls.ov" <<'EOF'
extends MainLoop
var frames = 0
func _iteration(delta):
	frames += 1
	if frames == 3:
		var cam = VS.camera_create()
		var mat = VS.material_create()
		var t = Transform()
		var i = 0
		var t0 = OS.get_ticks_msec()
		while i < 1000000:
			VS.camera_set_transform(cam, t)
			i += 1
		VS.material_get_param(mat, "x")
		var t1 = OS.get_ticks_msec()
		i = 0
		while i < 100000:
			VS.material_get_param(mat, "x")
			i += 1
		var t2 = OS.get_ticks_msec()
		print("calls: ", t1 - t0, " ms for 10^6 pushes, ", t2 - t1, " ms for 10^5 round trips")
	return frames >= 4
EOF

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure() {
	declare -A pushes trips
	for _ in $(seq "$RUNS"); do
		for model in safe separate; do
			line=$(taskset -c "$CORES" "$ENGINE" -rthread "$model" -path "$PROJECT" -script res://calls.ov 2>/dev/null | grep '^calls: ')
			pushes[$model]+="$(echo "$line" | sed 's/^calls: \([0-9]*\) ms.*/\1/') "
			trips[$model]+="$(echo "$line" | sed 's/.*, \([0-9]*\) ms for 10^5.*/\1/') "
		done
	done
	for model in safe separate; do
		echo "$model: 10^6 pushes (ms): ${pushes[$model]}; 10^5 round trips (ms): ${trips[$model]}"
	done
	local ps pp ts tp
	ps=$(echo "${pushes[safe]}" | tr ' ' '\n' | grep . | median)
	pp=$(echo "${pushes[separate]}" | tr ' ' '\n' | grep . | median)
	ts=$(echo "${trips[safe]}" | tr ' ' '\n' | grep . | median)
	tp=$(echo "${trips[separate]}" | tr ' ' '\n' | grep . | median)
	# Each run of separate beside the run of safe just before it: the two
	# ran under the same load, as far as one can tell.
	echo "per run: 10^6 pushes separate / safe: $(paste -d ' ' <(echo "${pushes[separate]}" | tr ' ' '\n' | grep .) <(echo "${pushes[safe]}" | tr ' ' '\n' | grep .) | awk '{ printf "%.2f ", $1 / $2 }')"
	echo "median: 10^6 pushes safe $ps ms, separate $pp ms, ratio $(awk -v a="$pp" -v b="$ps" 'BEGIN { printf "%.2f", a / b }')"
	echo "median: 10^5 round trips safe $ts ms, separate $tp ms ($(awk -v t="$tp" 'BEGIN { printf "%.2f", t / 100 }') us a round trip with the render thread)"
}

if [ -n "${ORVANE_RTHREAD_CALLS_INNER:-}" ]; then
	measure
else
	ORVANE_RTHREAD_CALLS_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24 +extension GLX" "$0" "$RUNS" "$CORES"
fi
