#!/usr/bin/env bash
# Plays the demo game (demo/) with the release engine.
#
# With a display: opens the game's window and plays until the window is closed
# or Escape is pressed. Without one (a fresh machine, CI): runs the game on a
# private Xvfb, presses Return on the title screen (simulated key presses,
# xdotool) and lets the game play its first round from a recording
# (demo/first_round.replay, read by fixed physics steps: the same frames on
# any machine and at any frame rate); once the game says the recording is
# over and its last frame holds, saves a screenshot as
# build/demo-screenshot.png, prints its path and quits through the pause
# popup (Escape twice). Then it starts the game again and plays the 3D level
# the same way (Right to "Play 3D", Return; demo/level3d_round.replay walks
# the player into a gem), saves build/demo-screenshot-3d.png and quits
# through the pause popup. It exits with the first non-zero exit code of
# the engine (0 when both runs end well). Every step waits for what the
# game prints, never for a fixed time.
#   ORVANE_ENGINE: the engine to run (build/release/orvane by default)
#   ORVANE_RTHREAD: the render thread mode, passed as "-rthread": unsafe,
#     safe or separate (the demo's own setting when unset)
set -euo pipefail
cd "$(dirname "$0")/.."
engine=${ORVANE_ENGINE:-build/release/orvane}
rthread=()
if [ -n "${ORVANE_RTHREAD:-}" ]; then
  rthread=(-rthread "$ORVANE_RTHREAD")
fi
project=demo
shot=build/demo-screenshot.png

# Without a sound card the game's sound goes to ALSA's null sink.
if ! ls /dev/snd/pcmC* >/dev/null 2>&1; then
  export ALSA_CONFIG_PATH="$PWD/scripts/alsa-null.conf"
fi

if [ "${1:-}" != "--headless" ]; then
  if [ -n "${DISPLAY:-}" ]; then
    exec "$engine" "${rthread[@]}" -path "$project"
  fi
  exec xvfb-run -a -s "-screen 0 1024x768x24 +extension GLX" "$0" --headless
fi

# The game's output goes to the terminal and to a log that the steps below
# read; line by line (stdbuf), as a terminal would get it.
mkdir -p build
log=$(mktemp /tmp/orvane_demo_XXXXXX.log)
pid=
trap 'if [ -n "$pid" ]; then kill $pid 2>/dev/null || true; fi; rm -f "$log"' EXIT

# Waits until the game has printed p_text (new lines only: after p_from
# lines of the log), at most p_seconds; fails when the game has ended.
wait_for() {
  local text=$1 from=$2 seconds=$3 i
  for ((i = 0; i < seconds * 20; i++)); do
    tail -n +$((from + 1)) "$log" | grep -q -- "$text" && return 0
    kill -0 $pid 2>/dev/null || { echo "run-demo: the game ended before \"$text\"" >&2; return 1; }
    sleep 0.05
  done
  echo "run-demo: no \"$text\" from the game in $seconds s" >&2
  return 1
}
lines() { wc -l <"$log"; }

# One run of the game: p_keys on the title screen start a level, whose first
# round plays the recording p_replay; the held last frame is saved as
# p_shot; Escape pauses the round and Escape on the pause popup quits.
# Gives the engine's exit code.
play() {
  local replay=$1 keys=$2 shot=$3 window from status=0
  rm -f "$log"
  log=$(mktemp /tmp/orvane_demo_XXXXXX.log)
  stdbuf -oL "$engine" "${rthread[@]}" -path "$project" -replay="$replay" > >(tee -a "$log") 2>&1 &
  pid=$!
  window=$(timeout 60 xdotool search --sync --name '^Gem Run$' | head -n 1)
  # (Called in a test of its exit code, the function runs without set -e:
  # each step that can fail returns.)
  wait_for "Gem Run: first frame" 0 120 || return 1
  xdotool windowfocus --sync "$window" 2>/dev/null || true

  # "Play" has the keyboard focus on the title screen; "Play 3D" is to its
  # right.
  xdotool key $keys
  wait_for "replay over" 0 120 || return 1

  import -window "$window" "$shot" || return 1
  echo "screenshot: $shot"
  # Escape pauses the round; Escape on the pause popup quits.
  from=$(lines)
  xdotool key Escape p
  wait_for "screen=paused" "$from" 30 || return 1
  xdotool key Escape
  wait $pid || status=$?
  pid=
  return $status
}

status=0
play res://first_round.replay Return build/demo-screenshot.png || status=$?
if [ $status -eq 0 ]; then
  play res://level3d_round.replay "Right Return" build/demo-screenshot-3d.png || status=$?
fi
exit $status
