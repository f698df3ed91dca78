#!/usr/bin/env bash
# tarnel-saver on a real X server (Xvfb): drawing into a window that another
# program made while that program resizes it, into $XSCREENSAVER_WINDOW, the
# root window and a window of its own; SIGTERM, SIGINT and the window's
# destruction end it with exit code 0; bad arguments get one line and 2.
#
# usage: window.sh TARNEL_SAVER HOST_WINDOW PICTURE_CHECK
set -euo pipefail

saver=$1
host=$2
check=$3

work=$(mktemp -d)
saver_pid=""
host_pid=""
cleanup() {
  for p in $saver_pid $host_pid; do kill -KILL "$p" 2>/dev/null || true; done
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

# ---- arguments, without a display: one line on stderr and code 2.
bad_arguments=(
  "--fps"
  "--delay"
  "--delay -1"
  "--delay 10000001"
  "--cycle forever"
  "--window-id 0"
  "--window-id nothing"
  "--root --window-id 0x200001"
  "stray"
)
for args in "${bad_arguments[@]}"; do
  status=0
  # shellcheck disable=SC2086
  env -u DISPLAY "$saver" $args >"$work/out" 2>"$work/bad.err" || status=$?
  [ "$status" -eq 2 ] || fail "'$args': exit code $status, not 2"
  [ "$(wc -l <"$work/bad.err")" -eq 1 ] || fail "'$args': stderr is not one line"
  [ ! -s "$work/out" ] || fail "'$args': wrote to stdout"
done
: >"$work/bad.err"
status=0
XSCREENSAVER_WINDOW=junk "$saver" >/dev/null 2>"$work/env.txt" || status=$?
[ "$status" -eq 2 ] && [ "$(wc -l <"$work/env.txt")" -eq 1 ] || fail "a bad XSCREENSAVER_WINDOW: code $status"
"$saver" --help >"$work/help.txt"
for option in --root --window-id --delay --cycle --help; do
  grep -q -- "$option" "$work/help.txt" || fail "--help does not list $option"
done
version=$(env -u DISPLAY "$saver" --version)
[[ "$version" =~ ^tarnel-saver\ [0-9]+\.[0-9]+ ]] || fail "--version says '$version'"
status=0
env -u DISPLAY "$saver" >/dev/null 2>"$work/nodisplay.txt" || status=$?
[ "$status" -eq 1 ] && grep -q "cannot open the display" "$work/nodisplay.txt" ||
  fail "without a display: code $status, $(cat "$work/nodisplay.txt")"
step "bad arguments: one line and code 2 each; --help lists the options; $version; no display: code 1"

start_xvfb 1920x1080
step "X server on $DISPLAY"

# start_host WIDTH HEIGHT: sets host_pid and host_window.
start_host() {
  coproc HOST { exec "$host" "$1" "$2" 2>"$work/host.err"; }
  host_pid=$HOST_PID
  read -r host_window <&"${HOST[0]}" || fail "no host window"
}
stop_host() {
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  host_pid=""
}

# start_saver ARGS...: sets saver_pid.
start_saver() {
  "$saver" "$@" >"$work/saver.out" 2>"$work/saver.err" &
  saver_pid=$!
}
# Waits for the saver to end; sets saver_status and took_ms (from `since`).
wait_saver_exit() {
  local end=$((SECONDS + deadline))
  local stat
  # Ended once a zombie; read without forking, so the time printed is the
  # program's, not the loop's.
  while read -r stat <"/proc/$saver_pid/stat" 2>/dev/null && stat=${stat##*) } && [ "${stat:0:1}" != Z ]; do
    [ "$SECONDS" -lt "$end" ] || fail "tarnel-saver did not end"
    sleep 0.005
  done
  took_ms=$(($(now_ms) - since))
  saver_status=0
  wait "$saver_pid" || saver_status=$?
  saver_pid=""
  [ ! -s "$work/saver.err" ] || fail "tarnel-saver wrote to stderr"
}
# stop_saver SIGNAL WHEN: sends SIGNAL and expects exit code 0 after it;
# sets took_ms.
stop_saver() {
  since=$(now_ms)
  kill "-$1" "$saver_pid"
  wait_saver_exit
  [ "$saver_status" -eq 0 ] || fail "exit code $saver_status after $2"
}

# ---- into a window of another program, which resizes it.
start_host 640 480
start_saver --window-id "$host_window"
wait_until "the picture in the host window" shows_picture "$host_window" 640 480
step "draws into $host_window at 640 x 480: $stats"
for size in "900 700" "300 260" "1920 1080"; do
  # shellcheck disable=SC2086
  set -- $size
  xdotool windowsize "$host_window" "$1" "$2"
  wait_until "the picture at $1 x $2" shows_picture "$host_window" "$1" "$2"
  step "resized to $1 x $2: blocks follow"
done
stop_saver TERM "SIGTERM"
xwininfo -id "$host_window" >/dev/null || fail "the host's window went with the saver"
step "SIGTERM: exit code 0 after $took_ms ms; the host's window is still there"

# ---- the window destroyed under it.
start_saver --window-id "$host_window"
wait_until "the picture again" shows_picture "$host_window" 1920 1080
since=$(now_ms)
stop_host
wait_saver_exit
[ "$saver_status" -eq 0 ] || fail "exit code $saver_status after its window was destroyed"
step "window destroyed: exit code 0 after $took_ms ms, no X error"

# ---- the daemon's way: $XSCREENSAVER_WINDOW, with --root as the daemon runs it.
start_host 800 600
XSCREENSAVER_WINDOW=$host_window start_saver --root --delay 20000 --cycle 5
wait_until "the picture in \$XSCREENSAVER_WINDOW" shows_picture "$host_window" 800 600
stop_saver INT "SIGINT"
step "XSCREENSAVER_WINDOW: draws into it; SIGINT: exit code 0 after $took_ms ms"
stop_host

# ---- the root window.
start_saver --root
root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
wait_until "the picture on the root window" shows_picture "$root" 1920 1080
stop_saver TERM "SIGTERM on the root window"
step "--root: draws on the root window; SIGTERM: exit code 0 after $took_ms ms"

# ---- by hand: a window of its own, titled with the frame rate.
start_saver
own=""
wait_until "a window of its own" eval 'own=$(xdotool search --name "^Tarnel \[.* fps\]$" 2>/dev/null | head -n1) && [ -n "$own" ]'
wait_until "the picture in its own window" shows_picture "$own" 960 540
stop_saver TERM "SIGTERM in its own window"
step "own window $own, 960 x 540; SIGTERM: exit code 0 after $took_ms ms"

echo "PASS"
