#!/usr/bin/env bash
# tarnel-saver on the X screens users have: 24, 16, 15 and 30 bits, an 8-bit
# colour-mapped screen, a server without MIT-SHM, and a 32-bit ARGB window.
# On each screen:
#   - the Xlib backend draws known pictures into windows of odd sizes, read
#     back pixel for pixel in the screen's own format (x_pixels probe);
#   - the real hack, started as the daemon starts it (--root), shows the
#     enlarged picture on the root window and ends by SIGTERM when sent it,
#     having said nothing: never the exit code behind the daemon's "crashed"
#     box.
# On the 24-bit screen the hack also draws into another program's ARGB
# window, whose every pixel must read back opaque; on the 8-bit one, into a
# window whose colour map has no free cell, which it must keep black, still
# running.
#
# usage: depths.sh TARNEL_SAVER X_PIXELS PICTURE_CHECK
set -euo pipefail

saver=$1
pixels=$2
check=$3

work=$(mktemp -d)
saver_pid=""
host_pid=""
cleanup() {
  for p in $saver_pid $host_pid; do kill -KILL "$p" 2>/dev/null || true; done
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=../lib/steps.sh
source "$(dirname "$0")/../lib/steps.sh"
# shellcheck source=../lib/xvfb.sh
source "$(dirname "$0")/../lib/xvfb.sh"

# shows_picture WINDOW: the window, read back, is the picture in blocks (not
# one flat colour); sets `stats` to the checker's line and `alpha` to what
# the reader said of the alpha bits.
shows_picture() {
  local status=0
  alpha=$("$pixels" read "$1" "$work/shot.ppm" 2>>"$work/read.err") || status=$?
  [ "$status" -le 1 ] || return 1  # 1: read, but not opaque
  stats=$("$check" "$work/shot.ppm" 2>/dev/null) || return 1
  local distinct
  distinct=$(sed -n 's/.*distinct=\([0-9]*\).*/\1/p' <<<"$stats")
  [ "${distinct:-0}" -gt 1 ]
}

# shows_opaque_picture WINDOW: shows_picture, every pixel opaque. A read
# can fall between the requests of one frame, so a window only part drawn
# is waited past; a hack that leaves pixels transparent never gets here.
shows_opaque_picture() {
  shows_picture "$1" && [ "$alpha" = "opaque" ]
}
last_seen() { echo "${alpha:-nothing read}; ${stats:-no picture}"; }

# is_black WINDOW: the window reads back all black.
is_black() {
  "$pixels" read "$1" "$work/shot.ppm" >/dev/null 2>>"$work/read.err" || return 1
  stats=$("$check" "$work/shot.ppm" 2>/dev/null) || return 1
  [[ "$stats" == *"meanR=0.0 meanG=0.0 meanB=0.0 distinct=1 "* ]]
}

# start_host COMMAND WIDTH HEIGHT: an x_pixels window; sets host_pid and
# host_window.
start_host() {
  coproc HOST { exec "$pixels" "$@" 2>"$work/host.err"; }
  host_pid=$HOST_PID
  read -r -t $((deadline * $(wait_scale) / 100)) host_window <&"${HOST[0]}" ||
    fail "no $1 window: $(cat "$work/host.err")"
}
stop_host() {
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  host_pid=""
}

start_saver() {
  "$saver" "$@" >"$work/saver.out" 2>"$work/saver.err" &
  saver_pid=$!
}
# SIGTERM: ended by it (128 + 15, as the shell reports it) and nothing on
# stderr.
stop_saver() {
  kill -TERM "$saver_pid"
  local status=0
  wait "$saver_pid" || status=$?
  saver_pid=""
  [ "$status" -eq 143 ] || fail "$1: exit status $status after SIGTERM, not 143"
  [ ! -s "$work/saver.err" ] || fail "$1: tarnel-saver wrote to stderr"
}

sizes=(1280x720 1001x677 257x255 300x701 640x480 200x150)

# screen | Xvfb options
cases=(
  "1280x720x24|"
  "1280x720x16|"
  "1280x720x15|"
  "1280x720x30|"
  "1280x720x8|"
  "1280x720x24|-extension MIT-SHM"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r screen options <<<"$entry"
  name="$screen${options:+ $options}"
  # shellcheck disable=SC2086
  xvfb_start "$screen" $options 2>"$work/xvfb.err" || fail "$name: Xvfb did not start"
  unset XSCREENSAVER_WINDOW

  "$pixels" probe "${sizes[@]}" >"$work/probe.txt" 2>"$work/probe.err" ||
    { cat "$work/probe.txt" >&2; fail "$name: the backend's pictures are not exact"; }
  step "$name: backend pictures exact at ${sizes[*]} ($(grep -c '^ok' "$work/probe.txt") checks)"

  root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
  start_saver --root
  wait_until "the picture on the $name root window" shows_picture "$root"
  stop_saver "$name"
  step "$name: tarnel-saver --root shows the picture ($stats); SIGTERM: ended by it"

  if [ "$screen" = "1280x720x24" ] && [ -z "$options" ]; then
    start_host argb 800 600
    start_saver --window-id "$host_window"
    wait_until "the picture in the ARGB window, every pixel opaque" shows_opaque_picture "$host_window"
    stop_saver "ARGB window"
    stop_host
    step "$name: an ARGB window: the picture, every pixel opaque; SIGTERM: ended by it"
  fi
  if [ "$screen" = "1280x720x8" ]; then
    start_host fullmap 640 480
    start_saver --window-id "$host_window"
    wait_until "the red window cleared to black" is_black "$host_window"
    kill -0 "$saver_pid" 2>/dev/null || fail "tarnel-saver ended on a full colour map"
    stop_saver "full colour map"
    stop_host
    step "$name: a window whose colour map is full: kept black; SIGTERM: ended by it"
  fi
  xvfb_stop
done

echo "PASS"
