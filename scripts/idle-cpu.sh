#!/bin/bash
# CPU used by an idle engine whose sound goes to ALSA's null sink: an empty
# project drawing a frame every 100 ms (-fdelay 100) on a private Xvfb, the
# audio server mixing silence the whole time. Reads the process's user and
# system time from /proc after a warm-up and again SECONDS later, and
# prints the share of one core for the whole process and for its busiest
# thread (the sound thread, when it spins, shows there). The goal is under
# 5% of one core.
#   usage: scripts/idle-cpu.sh [seconds]     (after make run)
set -euo pipefail
cd "$(dirname "$0")/.."
MEASURE=${1:-5}
ENGINE=build/release/orvane
[ -x "$ENGINE" ] || { echo "missing $ENGINE: run make run first" >&2; exit 1; }
mkdir -p build/run_project
[ -f build/run_project/engine.cfg ] || printf '[application]\nname="Orvane"\n[display]\nwidth=640\nheight=480\n' > build/run_project/engine.cfg

# Clock ticks used so far by each thread: "tid name ticks" lines.
thread_ticks() {
	local t
	for t in /proc/"$1"/task/*; do
		[ -r "$t/stat" ] || continue
		# Fields 14 and 15 (utime, stime) counted after the name's closing
		# parenthesis, since a thread name may hold spaces.
		echo "$(basename "$t") $(tr ' ' '_' <"$t/comm") $(sed 's/.*) //' "$t/stat" | awk '{ print $12 + $13 }')"
	done
}

measure() {
	export ALSA_CONFIG_PATH="$PWD/scripts/alsa-null.conf"
	"$ENGINE" -path build/run_project -fdelay 100 >/dev/null 2>&1 &
	local pid=$! before after hz
	sleep 2
	before=$(thread_ticks "$pid")
	sleep "$MEASURE"
	after=$(thread_ticks "$pid")
	kill "$pid" 2>/dev/null || true
	wait "$pid" 2>/dev/null || true
	hz=$(getconf CLK_TCK)
	join <(sort <<<"$before") <(sort <<<"$after") | awk -v hz="$hz" -v s="$MEASURE" '
		{ d = $5 - $3; total += d; if (d > top) { top = d; name = $2 } }
		END {
			printf "idle engine on the null sink, %d s: %.1f%% of one core", s, 100 * total / hz / s
			printf " (busiest thread %s: %.1f%%)\n", (name == "" ? "none" : name), 100 * top / hz / s
		}'
}

if [ -n "${ORVANE_IDLE_INNER:-}" ]; then
	measure
else
	ORVANE_IDLE_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24 +extension GLX" "$0" "$MEASURE"
fi
