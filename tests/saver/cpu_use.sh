#!/usr/bin/env bash
# Measures tarnel-saver's CPU use at its default frame cap on a 1920 x 1080
# Xvfb screen: user plus system time of the process over SECONDS (default
# 30), after a few seconds of warm-up, as a share of one core. The X server's
# share (the copy of each frame onto the screen) is printed beside it. A
# figure, not a test: nothing here passes or fails on it.
#
# usage: tests/saver/cpu_use.sh [SECONDS] [PATH/TO/tarnel-saver] [EXTRA OPTIONS...]
set -euo pipefail

seconds=${1:-30}
saver=${2:-build/default/saver/tarnel-saver}
shift $(($# < 2 ? $# : 2))

work=$(mktemp -d)
check=/bin/true
saver_pid=""
cleanup() {
  if [ -n "$saver_pid" ]; then kill "$saver_pid" 2>/dev/null || true; wait "$saver_pid" 2>/dev/null || true; fi
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

# CPU ticks (user + system) of a process so far.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

start_xvfb 1920x1080
"$saver" --root "$@" &
saver_pid=$!
sleep 3
hz=$(getconf CLK_TCK)
s0=$(ticks "$saver_pid")
x0=$(ticks "$XVFB_PID")
t0=$(date +%s.%N)
sleep "$seconds"
s1=$(ticks "$saver_pid")
x1=$(ticks "$XVFB_PID")
t1=$(date +%s.%N)
awk -v s="$((s1 - s0))" -v x="$((x1 - x0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v opts="$*" 'BEGIN {
  wall = t1 - t0
  printf "tarnel-saver --root%s at 1920 x 1080: %.1f %% of one core over %.1f s (Xvfb: %.1f %%)\n",
         opts == "" ? "" : " " opts, 100 * s / hz / wall, wall, 100 * x / hz / wall
}'
