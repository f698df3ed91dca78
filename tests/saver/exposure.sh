#!/usr/bin/env bash
# tarnel-saver sends only the cells that changed from one frame to the next;
# whatever covers part of its window for a while must not leave a stale
# picture behind. The real hack, started as the daemon starts it (--root),
# on a screen whose root has a checkerboard background: windows come and go
# over parts of it (cutting through cells), and each time the screen, read
# back exactly, must again be the whole picture in blocks (every pixel the
# colour of its cell's first pixel, nothing of the checkerboard left), and
# stay so frame after frame. The windows come once much of the picture holds
# still (it does, a few seconds after it starts from noise): cells that do
# not change are the ones a stale picture would keep.
#
# usage: exposure.sh TARNEL_SAVER X_PIXELS PICTURE_CHECK
set -euo pipefail

saver=$1
pixels=$2
check=$3

work=$(mktemp -d)
saver_pid=""
cleanup() {
  [ -z "$saver_pid" ] || kill -KILL "$saver_pid" 2>/dev/null || true
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=../lib/steps.sh
source "$(dirname "$0")/../lib/steps.sh"
# shellcheck source=../lib/xvfb.sh
source "$(dirname "$0")/../lib/xvfb.sh"

# blocks: the root window, read back, is a picture in blocks; sets `stats`.
blocks() {
  "$pixels" read "$root" "$work/shot.ppm" >/dev/null 2>>"$work/read.err" || return 1
  stats=$("$check" "$work/shot.ppm" 2>/dev/null)
}
# whole: ... and not one flat colour, which the picture may also be for a
# moment on its own (a field that dies out, until the autopilot reseeds).
whole() {
  blocks || return 1
  local distinct
  distinct=$(sed -n 's/.*distinct=\([0-9]*\).*/\1/p' <<<"$stats")
  [ "${distinct:-0}" -gt 1 ]
}
last_seen() { "$check" "$work/shot.ppm" 2>&1 || true; }

# holds_still: at least half the root window's pixels stay the same over a
# tenth of a second (six frames); sets `still`.
holds_still() {
  still=$("$pixels" still "$root" 100 2>>"$work/read.err") || return 1
  [ "$still" -ge 50 ]
}

xvfb_start 1001x677x24 2>"$work/xvfb.err" || fail "Xvfb did not start"
unset XSCREENSAVER_WINDOW
root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
"$saver" --root >"$work/saver.out" 2>"$work/saver.err" &
saver_pid=$!
wait_until "the picture on the root window" whole
step "tarnel-saver --root shows the picture ($stats)"
wait_until "half the picture holding still" holds_still
step "$still % of the picture holds still over 0.1 s"

# X Y WIDTH HEIGHT of the windows put over it: a small one, one across the
# middle, one over an edge of the screen, one over nearly all of it; none of
# their edges on a cell boundary (1001 / 256 and 677 / 256 pixels a cell).
covers=("10 9 45 31" "301 150 402 377" "950 600 51 77" "2 3 995 670")
for cover in "${covers[@]}"; do
  # shellcheck disable=SC2086
  "$pixels" cover $cover 2>"$work/cover.err" || fail "the covering window failed"
  wait_until "the whole picture after a window over ($cover) went away" whole
  # Frame after frame, never a stale cell.
  for _ in 1 2 3 4 5; do
    blocks || fail "after a window over ($cover) went away: $(last_seen)"
  done
  step "a window over ($cover) came and went: the whole picture again, and on the next reads"
done

kill -TERM "$saver_pid"
status=0
wait "$saver_pid" || status=$?
saver_pid=""
[ "$status" -eq 143 ] || fail "exit status $status after SIGTERM, not 143 (ended by it)"
[ ! -s "$work/saver.err" ] || fail "tarnel-saver wrote to stderr"
echo "PASS"
