#!/usr/bin/env bash
# Where shared memory cannot be had, tarnel-saver draws the same picture
# through plain images. A preloaded shim makes one step of getting a
# shared-memory image fail every time (shmget with ENOSPC, shmat, Xlib's
# XShmCreateImage, the X server's attach); on an Xvfb screen that offers
# MIT-SHM:
#   - the Xlib backend draws known pictures (one through the row pixmaps, one
#     too tall for them, through the whole-window image), read back pixel for
#     pixel (x_pixels probe);
#   - the real hack, as the daemon starts it (--root), shows the picture on
#     the root window, keeps running, says nothing, and ends by SIGTERM.
# Without the fallback the hack ends with 1 ("the picture can no longer be
# shown") and the probe's pictures are not presented. The shim's trace shows
# that the failure was met each time, so the test cannot pass by not
# reaching it.
#
# usage: shm_fallback.sh TARNEL_SAVER X_PIXELS PICTURE_CHECK SHIM
set -euo pipefail

saver=$1
pixels=$2
check=$3
shim=$4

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

# shows_picture WINDOW: the window, read back, is the picture in blocks (not
# one flat colour); sets `stats` to the checker's line.
shows_picture() {
  "$pixels" read "$1" "$work/shot.ppm" >/dev/null 2>>"$work/read.err" || return 1
  stats=$("$check" "$work/shot.ppm" 2>/dev/null) || return 1
  local distinct
  distinct=$(sed -n 's/.*distinct=\([0-9]*\).*/\1/p' <<<"$stats")
  [ "${distinct:-0}" -gt 1 ]
}
last_seen() {
  if ! kill -0 "$saver_pid" 2>/dev/null; then echo "tarnel-saver has ended"; else echo "${stats:-nothing read}"; fi
}

# with_fault STEP COMMAND...: runs COMMAND with STEP failing every time.
with_fault() {
  local how=$1
  shift
  TARNEL_SHM_FAIL=$how TARNEL_SHM_TRACE="$work/trace" LD_PRELOAD="$shim" "$@"
}
# met STEP: the shim made STEP fail at least once since the trace was emptied.
met() { grep -qx "$1 failed" "$work/trace" 2>/dev/null; }

xvfb_start 1280x720x24 2>"$work/xvfb.err" || fail "Xvfb did not start"
unset XSCREENSAVER_WINDOW
extensions=$(xdpyinfo 2>/dev/null) || fail "xdpyinfo cannot read the screen"
grep -qw 'MIT-SHM' <<<"$extensions" || fail "this Xvfb offers no MIT-SHM"
root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')

for how in shmget shmat XShmCreateImage XShmAttach; do
  : >"$work/trace"
  with_fault "$how" "$pixels" probe 1280x720 257x255 >"$work/probe.txt" 2>"$work/probe.err" ||
    { cat "$work/probe.txt" >&2; fail "$how failing: the backend's pictures are not exact"; }
  met "$how" || fail "the shim never made $how fail in the probe: nothing was tested"
  step "$how failing: backend pictures exact ($(grep -c '^ok' "$work/probe.txt") checks," \
       "$(grep -c . "$work/trace") failed calls)"

  : >"$work/trace"
  with_fault "$how" "$saver" --root >"$work/saver.out" 2>"$work/saver.err" &
  saver_pid=$!
  wait_until "the picture on the root window with $how failing" shows_picture "$root"
  met "$how" || fail "the shim never made $how fail in the hack: nothing was tested"
  kill -0 "$saver_pid" 2>/dev/null || fail "tarnel-saver ended with $how failing"
  kill -TERM "$saver_pid"
  status=0
  wait "$saver_pid" || status=$?
  saver_pid=""
  [ "$status" -eq 143 ] || fail "$how failing: exit status $status after SIGTERM, not 143"
  [ ! -s "$work/saver.err" ] || fail "$how failing: tarnel-saver wrote to stderr"
  step "$how failing: tarnel-saver --root shows the picture ($stats), ended by SIGTERM"
done

echo "PASS"
