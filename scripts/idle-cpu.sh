#!/bin/bash
# CPU used by an idle engine whose sound goes to ALSA's null sink, on a
# private Xvfb, in three scenes:
#   empty   an empty project drawing a frame every 100 ms (-fdelay 100), the
#           audio server mixing silence the whole time;
#   music   the same with the demo's tracker music playing (an EventPlayer);
#   title   the demo game on its title screen with its own settings (its
#           frame-rate limit, its music), no -fdelay.
# Reads each thread's time on a core (/proc/.../schedstat, nanoseconds)
# after a warm-up and again SECONDS later, and prints the share of one core
# for the whole process and for each thread that used any. The goal for the
# idle scenes is under 1% of one core.
#   usage: scripts/idle-cpu.sh [seconds]     (after make run)
set -euo pipefail
cd "$(dirname "$0")/.."
MEASURE=${1:-5}
ENGINE=build/release/orvane
[ -x "$ENGINE" ] || { echo "missing $ENGINE: run make run first" >&2; exit 1; }

# The two idle projects: settings, and for the music one a scene of one
# EventPlayer written with the demo's scene writer.
make_projects() {
	mkdir -p build/idle_empty build/idle_music
	printf '[application]\nname="Idle"\n[display]\nwidth=640\nheight=480\n' >build/idle_empty/engine.cfg
	printf '[application]\nname="Idle"\nmain_scene="res://music.xscn"\n[display]\nwidth=640\nheight=480\n' >build/idle_music/engine.cfg
	cp demo/music.xm build/idle_music/
	python3 - <<'EOF'
import sys
sys.path.insert(0, "demo")
import make_scenes as m
scene = m.scene_xml([
    {"name": "Idle", "type": "Node2D"},
    {"name": "Music", "type": "EventPlayer", "parent": 0, "props": [
        ("stream/stream", m.MUSIC), ("stream/loop", True), ("stream/autoplay", True)]}], [])
open("build/idle_music/music.xscn", "w").write(scene)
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
	"$ENGINE" "$@" >/dev/null 2>&1 &
	pid=$!
	timeout 120 xdotool search --sync --name "^$title\$" >/dev/null
	sleep 2
	before=$(thread_ns "$pid")
	sleep "$MEASURE"
	after=$(thread_ns "$pid")
	kill "$pid" 2>/dev/null || true
	wait "$pid" 2>/dev/null || true
	join <(sort <<<"$before") <(sort <<<"$after") | awk -v s="$MEASURE" -v name="$name" '
		{ d = ($5 - $3) / 1e9 / s * 100; total += d; if (d >= 0.005) threads = threads sprintf(" %s %.2f%%", $2, d) }
		END { printf "%-6s %5.2f%% of one core;%s\n", name, total, threads }'
}

if [ -n "${ORVANE_IDLE_INNER:-}" ]; then
	export ALSA_CONFIG_PATH="$PWD/scripts/alsa-null.conf"
	make_projects
	echo "idle engine on the null sink, $MEASURE s each (threads that used a core):"
	measure empty Idle -path build/idle_empty -fdelay 100
	measure music Idle -path build/idle_music -fdelay 100
	measure title "Gem Run" -path demo
else
	ORVANE_IDLE_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24 +extension GLX" "$0" "$MEASURE"
fi
