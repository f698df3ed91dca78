#!/usr/bin/env bash
# Frame rate of a tarnel binary at 1920 x 1080 under Xvfb, as its title shows
# it: samples the title twice a second and prints the median, lowest and
# highest rates. SDL's own variables pass through, so the same binary can be
# measured on another present path, e.g.
#   SDL_FRAMEBUFFER_ACCELERATION=1 shell/measure_present.sh build/default/shell/tarnel
#   SDL_RENDER_DRIVER=software shell/measure_present.sh <tarnel built with TARNEL_PRESENT=renderer>
# usage: measure_present.sh TARNEL [SECONDS]
set -euo pipefail
source "$(dirname "$0")/../tests/lib/xvfb.sh"
tarnel=$1
seconds=${2:-10}

work=$(mktemp -d)
toy_pid=""
cleanup() {
  [ -z "$toy_pid" ] || kill "$toy_pid" 2>/dev/null || true
  xvfb_stop
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

xvfb_start 1920x1080x24

"$tarnel" >/dev/null 2>"$work/err" &
toy_pid=$!
window=$(wait_for_window '^Tarnel \[.* fps\]$' 30 "$toy_pid") ||
  { echo "no window" >&2; cat "$work/err" >&2; exit 1; }
sleep 2  # past start-up
for _ in $(seq $((seconds * 2))); do
  xdotool getwindowname "$window" | sed -n 's/^Tarnel \[\([0-9.]*\) fps\]$/\1/p'
  sleep 0.5
done | sort -n | awk '{ r[NR] = $1 } END {
  printf "median %.0f fps (lowest %.0f, highest %.0f, %d samples)\n", r[int((NR + 1) / 2)], r[1], r[NR], NR }'
