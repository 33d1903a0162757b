#!/usr/bin/env bash
# Plays the demo game (demo/) with the release engine.
#
# With a display: opens the game's window and plays until the window is closed
# or Escape is pressed. Without one (a fresh machine, CI): runs the game on a
# private Xvfb, starts a round from the title screen and steers the player
# with simulated key presses for a few seconds, saves a screenshot as
# build/demo-screenshot.png, prints its path, quits through the pause popup
# (Escape twice) and exits with the engine's exit code.
set -euo pipefail
cd "$(dirname "$0")/.."
engine=build/release/orvane
project=demo
shot=build/demo-screenshot.png

# Without a sound card the game's sound goes to ALSA's null sink.
if ! ls /dev/snd/pcmC* >/dev/null 2>&1; then
  export ALSA_CONFIG_PATH="$PWD/scripts/alsa-null.conf"
fi

if [ "${1:-}" != "--headless" ]; then
  if [ -n "${DISPLAY:-}" ]; then
    exec "$engine" -path "$project"
  fi
  exec xvfb-run -a -s "-screen 0 1024x768x24 +extension GLX" "$0" --headless
fi

"$engine" -path "$project" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
window=$(timeout 30 xdotool search --sync --name '^Gem Run$' | head -n 1)
xdotool windowfocus --sync "$window" 2>/dev/null || true

# Every round starts the same way. On the title screen "Play" has the
# keyboard focus: Return starts a round. Walk left through the nearest gem,
# then up, away from the first hazard; print the state.
press() { xdotool keydown --window "$window" "$1"; sleep "$2"; xdotool keyup --window "$window" "$1"; }
sleep 3
xdotool key --window "$window" Return
sleep 0.3
press Left 0.4
press Up 0.6
xdotool key --window "$window" p
sleep 0.5

import -window "$window" "$shot"
echo "screenshot: $shot"
# Escape pauses the round; Escape on the pause popup quits.
xdotool key --window "$window" Escape
sleep 0.5
xdotool key --window "$window" Escape
status=0
wait $pid || status=$?
trap - EXIT
exit $status
