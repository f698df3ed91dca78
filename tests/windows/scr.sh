#!/usr/bin/env bash
# The Windows screensaver under Wine on a 1920 x 1080 Xvfb screen, with the
# arguments in the forms Windows passes them:
#   /s, /S, -s  full screen, the picture in blocks; a mouse drift of a few
#               pixels leaves it running, a real movement, a key or a mouse
#               button ends it with exit code 0
#   /c:HWND, none  a message box titled "Tarnel"; dismissed, exit code 0
#   /p HWND     draws into a child of a host program's window, follows its
#               size, and ends with code 0 when that window is destroyed
#   /x          no such argument: exit code 2 and no window
#   scr.sh TARNEL_SCR BITS BUILD_DIR PREVIEW_PARENT_EXE PICTURE_CHECK
# Exit 77 (skipped) where this machine cannot run that size of Wine.
set -euo pipefail
scr=$1 bits=$2 build=$3 parent_exe=$4 check=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
source "$here/../lib/xvfb.sh"
wine_setup "$build" "$bits"
if ! reason=$(wine_can_run); then echo "SKIP: $reason"; exit 77; fi
[ -x "$check" ] || { echo "FAIL: no picture_check at $check (build the default preset first)"; exit 1; }
wine_ensure_prefix

work=$(mktemp -d)
saver=""
host=""
cleanup() {
  for p in $saver $host; do kill "$p" 2>/dev/null || true; done
  wine_wait_idle 20
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -s "$work/scr.log" ] && cat "$work/scr.log"; exit 1; }

xvfb_start 1920x1080x24
wine_fresh_session

# Runs "$@" until it succeeds; a deadline against hangs, not a measurement
# (an emulated 32-bit Wine takes tens of seconds to start a program).
wait_until() {
  local what=$1 start=$SECONDS
  shift
  until "$@"; do
    deadline_over "$start" 300 && fail "gave up waiting for $what after $(waited "$start" 300)"
    sleep 0.2
  done
}
# shows_picture XWINDOW WIDTH HEIGHT: the window holds the picture in blocks,
# their edges wherever Wine's StretchBlt rounds them.
shows_picture() {
  import -window "$1" -depth 8 "$work/shot.ppm" 2>/dev/null || return 1
  [ "$(head -c 64 "$work/shot.ppm" | sed -n 2p)" = "$2 $3" ] || return 1
  stats=$("$check" --any-rounding "$work/shot.ppm" 2>/dev/null)
}
find_window() { xwin=$(xdotool search --name "$1" 2>/dev/null | head -n1) && [ -n "$xwin" ]; }
# The same, among the windows already mapped: the only ones X lets have the
# focus (Wine names a window some time before it maps it).
find_visible_window() {
  xwin=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) && [ -n "$xwin" ]
}

start_saver() {
  "$WINE" "$scr" "$@" >"$work/scr.log" 2>&1 &
  saver=$!
}
# Waits for the saver to end with code 0 after $1.
expect_exit() {
  local start=$SECONDS
  bounded_wait_pid "$saver" 120 || fail "still running $(waited "$start" 120) after $1"
  local rc=$rc
  saver=""
  [ "$rc" -eq 0 ] || fail "exit code $rc after $1"
  echo "ok: $1 ends it with exit code 0"
}

# ---- /s: full screen, the picture; a drift stays, a movement ends it.
xdotool mousemove 960 540
start_saver /s
wait_until "the saver's window" find_window '^Tarnel \['
geometry=$(xwininfo -id "$xwin" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                                      /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x","y" "w"x"h}')
[ "$geometry" = "0,0 1920x1080" ] || fail "/s window at $geometry, not 0,0 1920x1080"
root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
wait_until "the picture on the screen" shows_picture "$root" 1920 1080
echo "ok: /s covers the screen ($geometry) with the picture in blocks: $stats"
xdotool mousemove_relative 2 2
# Time for the movement to arrive: frames are painted between messages.
wine_frames "$xwin" 5 || true
kill -0 "$saver" 2>/dev/null || fail "a drift of 2 pixels ended the saver"
echo "ok: a drift of 2 pixels leaves it running"
xdotool mousemove_relative 40 30
expect_exit "a mouse movement of 40 pixels"

# ---- /S and a key, -s and a mouse button.
for form in "/S key space" "-s click 1"; do
  # shellcheck disable=SC2086
  set -- $form
  start_saver "$1"
  wait_until "the saver's window for $1" find_window '^Tarnel \['
  wait_until "the picture for $1" shows_picture "$root" 1920 1080
  xdotool "$2" "$3"
  expect_exit "$1, then xdotool $2 $3"
done

# ---- /c:HWND and no argument: the box saying there are no settings.
for form in "/c:1234" ""; do
  # shellcheck disable=SC2086
  start_saver $form
  wait_until "the settings box for '$form'" find_visible_window '^Tarnel$'
  wine_focus "$xwin" || fail "the settings box for '$form' never became viewable"
  xdotool key Return
  expect_exit "the settings box for '$form', dismissed"
done

# ---- /p HWND: a child of the host's window, its size, until that window goes.
# Wine shows nothing that one process draws into another's window, so what
# is checked is the child itself: the saver's class, the parent's size, and
# a title that changes with every frame painted ("Tarnel [N fps]").
coproc HOST { exec "$WINE" "$parent_exe" 2>"$work/host.log"; }
host=$HOST_PID
ask_host() {
  echo "$1" >&"${HOST[1]}"
  read -r answer <&"${HOST[0]}" || fail "the host did not answer '$1'"
  answer=${answer%$'\r'}
}
read -r hwnd <&"${HOST[0]}" || fail "the host printed no window handle"
hwnd=${hwnd%$'\r'}
start_saver /p "$hwnd"
# child_is SIZE: the host's child is the saver's, SIZE, and painting frames.
child_is() {
  ask_host child
  [[ "$answer" =~ ^Tarnel\ $1\ Tarnel\ \[[0-9]+\.[0-9]+\ fps\]$ ]] || return 1
  local first=$answer
  ask_host child
  [ "$answer" != "$first" ]
}
wait_until "the preview child at 480x360" child_is 480x360
echo "ok: /p $hwnd: a child of the host's window, 480 x 360, painting frames: $answer"
ask_host "size 320 260"
wait_until "the preview to follow its parent to 320x260" child_is 320x260
echo "ok: the preview follows its parent's size: $answer"
echo close >&"${HOST[1]}"
rc=0
wait "$host" || rc=$?
host=""
[ "$rc" -eq 0 ] || fail "the host ended with code $rc"
expect_exit "the preview's parent window being destroyed"

# ---- no such argument.
rc=0
"$WINE" "$scr" /x >"$work/scr.log" 2>&1 || rc=$?
[ "$rc" -eq 2 ] || fail "/x: exit code $rc, not 2"
echo "ok: /x: exit code 2"

echo "PASS"
