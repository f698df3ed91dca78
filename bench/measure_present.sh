#!/usr/bin/env bash
# Frame rate of a tarnel binary under Xvfb, as its title shows it: samples
# the title twice a second and prints the screen, the present path the toy
# chose on it and the median, lowest and highest rates. The screen is
# 1920 x 1080 x 24 unless given, with any further Xvfb options after it:
#   bench/measure_present.sh build/default/toy/tarnel 10 1920x1080x16
#   bench/measure_present.sh build/default/toy/tarnel 10 1920x1080x24 -extension MIT-SHM
#   bench/measure_present.sh <tarnel built with -DTARNEL_PRESENT=renderer> 10
# The path is read from the process: an OpenGL renderer maps a DRI driver;
# otherwise it is the window surface, written directly where it has the
# picture's 32-bit layout (24- and 32-bit screens) and converted elsewhere or
# where the build (its CMakeCache.txt) prefers converting.
# SDL's own variables pass through (SDL_FRAMEBUFFER_ACCELERATION=1, or
# SDL_RENDER_DRIVER for the renderer path).
# usage: measure_present.sh TARNEL [SECONDS [SCREEN [XVFB_OPTION...]]]
set -euo pipefail
source "$(dirname "$0")/../tests/lib/xvfb.sh"
tarnel=$1
seconds=${2:-10}
screen=${3:-1920x1080x24}
shift $(($# < 3 ? $# : 3))

work=$(mktemp -d)
toy_pid=""
cleanup() {
  [ -z "$toy_pid" ] || kill "$toy_pid" 2>/dev/null || true
  xvfb_stop
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

xvfb_start "$screen" "$@"

"$tarnel" >/dev/null 2>"$work/err" &
toy_pid=$!
window=$(wait_for_window '^Tarnel \[.* fps\]$' 30 "$toy_pid") ||
  { echo "no window" >&2; cat "$work/err" >&2; exit 1; }
sleep 2  # past start-up
if grep -qE '_dri\.so|libgallium' "/proc/$toy_pid/maps"; then
  path="OpenGL renderer"
elif grep -qs '^TARNEL_PRESENT:STRING=converted' "$(dirname "$tarnel")/../CMakeCache.txt"; then
  path="window surface, converted"  # built to try that first
elif [ "${screen##*x}" -ge 24 ] && [ "${screen##*x}" -ne 30 ]; then
  path="window surface, direct"
else
  path="window surface, converted"
fi
for _ in $(seq $((seconds * 2))); do
  xdotool getwindowname "$window" | sed -n 's/^Tarnel \[\([0-9.]*\) fps\]$/\1/p'
  sleep 0.5
done | sort -n | awk -v what="$screen${*:+ $*}: $path:" '{ r[NR] = $1 } END {
  printf "%s median %.0f fps (lowest %.0f, highest %.0f, %d samples)\n",
    what, r[int((NR + 1) / 2)], r[1], r[NR], NR }'
