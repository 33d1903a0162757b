#!/bin/bash
# Visual server calls through a game, per render thread model: a main-loop
# script makes, in one frame, 10^6 calls that return nothing
# (VS.camera_set_transform) and then one that returns a value (so every call
# before it has run); another makes 10^5 calls that return a value
# (VS.material_get_param, two arguments: nothing printed), each a round trip
# to the server thread with a render thread. Each runs in an engine of its
# own, pinned to CORES (default 11,12), on one private Xvfb, with
# "-rthread safe" (thread model 1, the default) and "-rthread separate"
# (model 2).
#
# The 10^6 calls are measured in RUNS pairs (default 5): a safe run and a
# separate run back to back, the one that goes first taking turns from pair
# to pair (safe first, then separate first, ...), so that both runs of a
# pair meet the same load and a load that grows or shrinks over the pairs
# does not favour either model. A pair's ratio separate / safe says how the
# models compare under that pair's load; the median of the pairs' ratios is
# the figure. (The ratio of the medians is printed too: it mixes runs made
# under different loads.) The round trips are measured after the pairs, in
# RUNS runs of each model taking turns.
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
cat > "$PROJECT/pushes.ov" <<'EOF'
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
		print("pushes: ", t1 - t0)
	return frames >= 4
EOF
cat > "$PROJECT/trips.ov" <<'EOF'
extends MainLoop
var frames = 0
func _iteration(delta):
	frames += 1
	if frames == 3:
		var mat = VS.material_create()
		VS.material_get_param(mat, "x")
		var i = 0
		var t0 = OS.get_ticks_msec()
		while i < 100000:
			VS.material_get_param(mat, "x")
			i += 1
		var t1 = OS.get_ticks_msec()
		print("trips: ", t1 - t0)
	return frames >= 4
EOF

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# run MODEL SCRIPT KEY: the figure the script prints after KEY, in ms.
run() {
	local ms
	ms=$(taskset -c "$CORES" "$ENGINE" -rthread "$1" -path "$PROJECT" -script "res://$2" 2>/dev/null | sed -n "s/^$3: \([0-9]*\)$/\1/p")
	[ -n "$ms" ] || { echo "no figure from -rthread $1 $2" >&2; exit 1; }
	echo "$ms"
}

measure() {
	declare -A pushes trips
	local ratios="" k first second a b
	for k in $(seq "$RUNS"); do
		if [ $((k % 2)) -eq 1 ]; then first=safe second=separate; else first=separate second=safe; fi
		a=$(run "$first" pushes.ov pushes)
		b=$(run "$second" pushes.ov pushes)
		pushes[$first]+="$a "
		pushes[$second]+="$b "
		if [ "$first" = safe ]; then
			ratios+="$(awk -v p="$b" -v s="$a" 'BEGIN { printf "%.2f", p / s }') "
		else
			ratios+="$(awk -v p="$a" -v s="$b" 'BEGIN { printf "%.2f", p / s }') "
		fi
	done
	for k in $(seq "$RUNS"); do
		for model in safe separate; do
			trips[$model]+="$(run "$model" trips.ov trips) "
		done
	done
	for model in safe separate; do
		echo "$model: 10^6 pushes (ms, pair by pair): ${pushes[$model]}; 10^5 round trips (ms): ${trips[$model]}"
	done
	local ps pp ts tp
	ps=$(echo "${pushes[safe]}" | tr ' ' '\n' | grep . | median)
	pp=$(echo "${pushes[separate]}" | tr ' ' '\n' | grep . | median)
	ts=$(echo "${trips[safe]}" | tr ' ' '\n' | grep . | median)
	tp=$(echo "${trips[separate]}" | tr ' ' '\n' | grep . | median)
	echo "per pair: 10^6 pushes separate / safe: $ratios(pairs alternate which model runs first, safe first in the first)"
	echo "median of the pairs' ratios: 10^6 pushes separate / safe $(echo "$ratios" | tr ' ' '\n' | grep . | median)"
	echo "median: 10^6 pushes safe $ps ms, separate $pp ms, ratio of the medians $(awk -v a="$pp" -v b="$ps" 'BEGIN { printf "%.2f", a / b }')"
	echo "median: 10^5 round trips safe $ts ms, separate $tp ms ($(awk -v t="$tp" 'BEGIN { printf "%.2f", t / 100 }') us a round trip with the render thread)"
}

if [ -n "${ORVANE_RTHREAD_CALLS_INNER:-}" ]; then
	measure
else
	ORVANE_RTHREAD_CALLS_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24 +extension GLX" "$0" "$RUNS" "$CORES"
fi
