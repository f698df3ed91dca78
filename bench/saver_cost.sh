#!/usr/bin/env bash
# The CPU that tarnel-saver costs at its default frame rate: the hack and the
# X server that shows its frames, measured together in one run on private
# Xvfb screens of each size given, as shares of one core. A figure, not a
# test: nothing here passes or fails on it.
#
# For each size: Xvfb at 24 bits, `tarnel-saver --root` with its default
# delay (a frame every 17 ms), a few seconds to settle, then user plus system
# time of both processes over SECONDS of wall-clock time. The machine's load
# average is printed with the figures: on a busy machine both rise.
#
# usage: bench/saver_cost.sh [SECONDS] [PATH/TO/tarnel-saver] [SIZE...] [-- OPTION...]
#        (default: 30 s, build/default/saver/tarnel-saver, 1920x1080 3840x2160;
#        OPTIONs go to the hack after --root, e.g. -- --delay 0 for the top of
#        the frame-rate slider's range)
set -euo pipefail

seconds=${1:-30}
saver=${2:-build/default/saver/tarnel-saver}
shift $(($# < 2 ? $# : 2))
sizes=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  sizes+=("$1")
  shift
done
[ $# -eq 0 ] || shift
options=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1920x1080 3840x2160)

[ -x "$saver" ] || { echo "saver_cost.sh: no program $saver (build it first)" >&2; exit 2; }
# shellcheck source=../tests/lib/xvfb.sh
source "$(dirname "$0")/../tests/lib/xvfb.sh"

saver_pid=""
cleanup() {
  if [ -n "$saver_pid" ]; then
    kill "$saver_pid" 2>/dev/null || true
    wait "$saver_pid" 2>/dev/null || true
  fi
  xvfb_stop
}
trap cleanup EXIT

# CPU ticks (user + system) of a process so far.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

shown="at its default delay"
[ ${#options[@]} -eq 0 ] || shown="${options[*]}"
echo "tarnel-saver --root $shown, ${seconds} s a size; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-11s %8s %8s %8s\n' size hack "X server" together
for size in "${sizes[@]}"; do
  xvfb_start "${size}x24"
  unset XSCREENSAVER_WINDOW
  "$saver" --root ${options[@]+"${options[@]}"} &
  saver_pid=$!
  sleep 3
  s0=$(ticks "$saver_pid")
  x0=$(ticks "$XVFB_PID")
  t0=$(date +%s.%N)
  sleep "$seconds"
  s1=$(ticks "$saver_pid")
  x1=$(ticks "$XVFB_PID")
  t1=$(date +%s.%N)
  kill "$saver_pid"
  # Ended by the SIGTERM it was sent (128 + 15), or, built before it ended
  # so, with 0.
  status=0
  wait "$saver_pid" || status=$?
  [ "$status" -eq 143 ] || [ "$status" -eq 0 ] || { echo "saver_cost.sh: tarnel-saver failed at $size" >&2; exit 1; }
  saver_pid=""
  xvfb_stop
  awk -v s="$((s1 - s0))" -v x="$((x1 - x0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v size="$size" '
    BEGIN {
      wall = t1 - t0
      hack = 100 * s / hz / wall
      server = 100 * x / hz / wall
      printf "%-11s %7.1f%% %7.1f%% %7.1f%%\n", size, hack, server, hack + server
    }'
done
