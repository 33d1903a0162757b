#!/bin/bash
# CPU used by an idle engine whose sound goes to ALSA's null sink, on a
# private Xvfb, in four scenes:
#   empty   an empty project (a Node2D) whose script turns on the engine's
#           low-processor mode (OS.set_low_processor_usage_mode(true)): a
#           frame is drawn only when something changed, and each iteration
#           sleeps 25 ms; the audio server mixes silence the whole time;
#   music   the same with the demo's tracker music playing (an EventPlayer);
#   title   the demo game on its title screen with its own settings (a
#           60 frames a second limit, 10 ms sound latency, its music, and
#           low-processor mode while the title shows);
#   drawn   the music project drawing every frame instead (its script is told
#           "-every-frame" and leaves low-processor mode off), 10 frames a
#           second (-fdelay 100): what drawing unchanged frames costs.
# Reads each thread's time on a core (/proc/.../schedstat, nanoseconds)
# after a warm-up and again SECONDS later, and prints the share of one core
# for the whole process and for each thread that used any (the renderer's
# threads of one name, e.g. Mesa's llvmpipe-0 to -14, added up). The goal
# for the idle scenes is under 1% of one core.
#   usage: scripts/idle-cpu.sh [seconds]     (after make run)
#   ORVANE_ENGINE    the engine to measure (build/release/orvane by default)
#   ORVANE_IDLE_CORE a core to pin the engine to (taskset), unpinned if unset
set -euo pipefail
cd "$(dirname "$0")/.."
MEASURE=${1:-5}
ENGINE=${ORVANE_ENGINE:-build/release/orvane}
[ -x "$ENGINE" ] || { echo "missing $ENGINE: run make run first" >&2; exit 1; }
PIN=()
if [ -n "${ORVANE_IDLE_CORE:-}" ]; then
	PIN=(taskset -c "$ORVANE_IDLE_CORE")
fi

# The two idle projects: settings, a scene whose root runs idle.ov, and for
# the music one an EventPlayer in it, written with the demo's scene writer.
make_projects() {
	local p
	for p in build/idle_empty build/idle_music; do
		mkdir -p $p
		printf '[application]\nname="Idle"\nmain_scene="res://idle.xscn"\n[display]\nwidth=640\nheight=480\n' >$p/engine.cfg
		printf '%s\n' 'extends Node2D' '' 'func _ready():' \
			'	for arg in OS.get_cmdline_args():' \
			'		if arg == "-every-frame":' \
			'			return' \
			'	OS.set_low_processor_usage_mode(true)' >$p/idle.ov
	done
	cp demo/music.xm build/idle_music/
	python3 - <<'EOF'
import sys
sys.path.insert(0, "demo")
import make_scenes as m
root = {"name": "Idle", "type": "Node2D", "props": [m.script("res://idle.ov")]}
music = {"name": "Music", "type": "EventPlayer", "parent": 0, "props": [
    ("stream/stream", m.MUSIC), ("stream/loop", True), ("stream/autoplay", True)]}
open("build/idle_empty/idle.xscn", "w").write(m.scene_xml([root], []))
open("build/idle_music/idle.xscn", "w").write(m.scene_xml([root, music], []))
EOF
}

# Nanoseconds on a core so far, per thread: "tid name ns" lines.
thread_ns() {
	local t
	for t in /proc/"$1"/task/*; do
		[ -r "$t/schedstat" ] || continue
		echo "$(basename "$t") $(tr ' ' '_' <"$t/comm") $(cut -d' ' -f1 "$t/schedstat")"
	done
}

# measure NAME TITLE ARGS...: runs the engine with ARGS and prints its
# share, measured from two seconds after its window (titled TITLE) is up.
measure() {
	local name=$1 title=$2 pid before after
	shift 2
	"${PIN[@]}" "$ENGINE" "$@" >/dev/null 2>&1 &
	pid=$!
	timeout 120 xdotool search --sync --name "^$title\$" >/dev/null
	sleep 2
	before=$(thread_ns "$pid")
	sleep "$MEASURE"
	after=$(thread_ns "$pid")
	kill "$pid" 2>/dev/null || true
	wait "$pid" 2>/dev/null || true
	join <(sort <<<"$before") <(sort <<<"$after") | awk -v s="$MEASURE" -v name="$name" '
		{ d = ($5 - $3) / 1e9 / s * 100; total += d; t = $2
		  if (!sub(/-[0-9]+$/, "", t)) t = t " " $1
		  if (!(t in share)) order[++n] = t; share[t] += d; count[t]++ }
		END {
			printf "%-6s %5.2f%% of one core;", name, total
			for (i = 1; i <= n; i++) {
				t = order[i]
				if (share[t] < 0.005) continue
				if (count[t] > 1) printf " %s(%d) %.2f%%", t, count[t], share[t]
				else { label = t; sub(/ [0-9]+$/, "", label); printf " %s %.2f%%", label, share[t] }
			}
			printf "\n"
		}'
}

if [ -n "${ORVANE_IDLE_INNER:-}" ]; then
	export ALSA_CONFIG_PATH="$PWD/scripts/alsa-null.conf"
	make_projects
	echo "idle engine on the null sink, $MEASURE s each${ORVANE_IDLE_CORE:+, on core $ORVANE_IDLE_CORE} (threads that used a core):"
	measure empty Idle -path build/idle_empty
	measure music Idle -path build/idle_music
	measure title "Gem Run" -path demo
	measure drawn Idle -path build/idle_music -fdelay 100 -every-frame
else
	ORVANE_IDLE_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24 +extension GLX" "$0" "$MEASURE"
fi
