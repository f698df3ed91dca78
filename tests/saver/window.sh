#!/usr/bin/env bash
# tarnel-saver on a real X server (Xvfb): drawing into a window that another
# program made while that program resizes it, into $XSCREENSAVER_WINDOW, the
# root window and a window of its own; SIGTERM, SIGINT and SIGHUP are caught
# (the window is closed and its resources freed) and end it by that same
# signal, as XScreenSaver's daemon expects of a hack it stops; the window's
# destruction ends it with exit code 0; bad arguments get one line and 2;
# whatever XScreenSaver's daemon and settings dialog pass is taken (the
# preview's --root --window-id, -fps, the hacks' common options); a window
# that is not there gets one line and 1, and so does the X server going away.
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
  "--fps=1"
  "--delay"
  "--delay -1"
  "--delay 10000001"
  "--cycle forever"
  "--window-id 0"
  "--window-id nothing"
  "--add-to-xscreensaver --root"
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

# What the daemon, the settings dialog and old ~/.xscreensaver lines pass:
# never a bad command line (here, without a display, code 1 and one line).
hack_arguments=(
  "--root --window-id 0x200001"
  "-window-id 0x200001 -root"
  "-root -delay 20000 -cycle 60 -fps"
  "--root --delay 0 --no-fps"
  "-root -install -noinstall -mono -pair -visual default"
)
for args in "${hack_arguments[@]}"; do
  status=0
  # shellcheck disable=SC2086
  env -u DISPLAY "$saver" $args >"$work/out" 2>"$work/hack.err" || status=$?
  [ "$status" -eq 1 ] && [ "$(wc -l <"$work/hack.err")" -eq 1 ] &&
    grep -q "cannot open the display" "$work/hack.err" ||
    fail "'$args': code $status, $(cat "$work/hack.err")"
done
step "the options XScreenSaver passes: all taken"

start_xvfb 1920x1080
step "X server on $DISPLAY"

# start_host WIDTH HEIGHT: sets host_pid and host_window.
start_host() {
  coproc HOST { exec "$host" "$1" "$2" 2>"$work/host.err"; }
  host_pid=$HOST_PID
  read -r -t $((deadline * $(wait_scale) / 100)) host_window <&"${HOST[0]}" ||
    fail "no host window: $(cat "$work/host.err")"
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
  local start=$SECONDS
  local stat
  # Ended once a zombie (or gone, once the shell has reaped it); read without
  # forking, so the time printed is the program's, not the loop's.
  while { read -r stat <"/proc/$saver_pid/stat"; } 2>/dev/null && stat=${stat##*) } &&
        [ "${stat:0:1}" != Z ]; do
    deadline_over "$start" "$deadline" && fail "tarnel-saver did not end in $(waited "$start" "$deadline")"
    sleep 0.005
  done
  took_ms=$(($(now_ms) - since))
  saver_status=0
  wait "$saver_pid" || saver_status=$?
  saver_pid=""
  [ ! -s "$work/saver.err" ] || fail "tarnel-saver wrote to stderr"
}
# catches PID SIGNAL: the process has a handler of its own for SIGNAL.
catches() {
  local mask
  mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (((16#$mask >> ($(kill -l "$2") - 1)) & 1))
}
# stop_saver SIGNAL WHEN: sends SIGNAL to the hack, which catches it (so its
# ending is its own, after closing its window), and expects it to end by
# that signal all the same: the shell reports 128 + the signal's number.
# Sets took_ms.
stop_saver() {
  catches "$saver_pid" "$1" || fail "tarnel-saver does not catch SIG$1 ($2)"
  since=$(now_ms)
  kill "-$1" "$saver_pid"
  wait_saver_exit
  local want=$((128 + $(kill -l "$1")))
  [ "$saver_status" -eq "$want" ] ||
    fail "exit status $saver_status after $2, not $want (ended by SIG$1)"
}

# ---- into a window of another program, which resizes it.
start_host 640 480
start_saver --window-id "$host_window"
wait_until "the picture in the host window" shows_picture "$host_window" 640 480
step "draws into $host_window at 640 x 480: $stats"
# Both sides at once, then one side at a time: only the width (narrower,
# then wider) and only the height (lower, then taller), each of which the
# window must be drawn at whole, read back block for block.
for size in "900 700" "300 260" "1920 1080" "1280 1080" "1280 720" "1920 720" "1920 1080"; do
  # shellcheck disable=SC2086
  set -- $size
  xdotool windowsize "$host_window" "$1" "$2"
  wait_until "the picture at $1 x $2" shows_picture "$host_window" "$1" "$2"
  step "resized to $1 x $2: blocks follow"
done
stop_saver TERM "SIGTERM"
xwininfo -id "$host_window" >/dev/null || fail "the host's window went with the saver"
step "SIGTERM: ended by it after $took_ms ms; the host's window is still there"

# ---- SIGHUP (the terminal it was started from went away) ends it the same way.
start_saver --window-id "$host_window"
wait_until "the picture before SIGHUP" shows_picture "$host_window" 1920 1080
stop_saver HUP "SIGHUP"
xwininfo -id "$host_window" >/dev/null || fail "the host's window went with the saver"
step "SIGHUP: ended by it after $took_ms ms; the host's window is still there"

# ---- the window destroyed under it.
start_saver --window-id "$host_window"
wait_until "the picture again" shows_picture "$host_window" 1920 1080
since=$(now_ms)
stop_host
wait_saver_exit
[ "$saver_status" -eq 0 ] || fail "exit code $saver_status after its window was destroyed"
step "window destroyed: exit code 0 after $took_ms ms, no X error"

# ---- the settings dialog's way: the command with --root, and the
# preview's window after it, which wins; -fps changes nothing drawn.
start_host 400 300
start_saver --root --window-id "$host_window" -fps
wait_until "the picture in the preview window" shows_picture "$host_window" 400 300
stop_saver TERM "SIGTERM in the preview"
stop_host
step "--root --window-id $host_window -fps: draws into the window given"

# ---- a window that is not there, given or in \$XSCREENSAVER_WINDOW: one
# line and code 1.
missing=0x7ffff0
for how in given env; do
  status=0
  if [ "$how" = given ]; then
    "$saver" --root --window-id "$missing" >/dev/null 2>"$work/missing.err" || status=$?
  else
    XSCREENSAVER_WINDOW=$missing "$saver" --root >/dev/null 2>"$work/missing.err" || status=$?
  fi
  [ "$status" -eq 1 ] && [ "$(wc -l <"$work/missing.err")" -eq 1 ] ||
    fail "no window $missing ($how): code $status, stderr: $(cat "$work/missing.err")"
done
step "no window $missing: code 1 and one line, $(cat "$work/missing.err")"

# ---- -display names the X server, as for every hack; DISPLAY names one
# that no server has.
hold_unused_display || fail "no display number to hold"
start_host 480 320
env DISPLAY=":$HELD_DISPLAY" "$saver" -display "$DISPLAY" -window-id "$host_window" >"$work/saver.out" \
  2>"$work/saver.err" &
saver_pid=$!
wait_until "the picture through -display" shows_picture "$host_window" 480 320
stop_saver TERM "SIGTERM with -display"
stop_host
step "-display $DISPLAY: draws on that server"

# ---- the daemon's way: $XSCREENSAVER_WINDOW, with --root as the daemon runs it.
start_host 800 600
XSCREENSAVER_WINDOW=$host_window start_saver --root --delay 20000 --cycle 5
wait_until "the picture in \$XSCREENSAVER_WINDOW" shows_picture "$host_window" 800 600
stop_saver INT "SIGINT"
step "XSCREENSAVER_WINDOW: draws into it; SIGINT: ended by it after $took_ms ms"
stop_host

# ---- the root window.
start_saver --root
root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
wait_until "the picture on the root window" shows_picture "$root" 1920 1080
stop_saver TERM "SIGTERM on the root window"
step "--root: draws on the root window; SIGTERM: ended by it after $took_ms ms"

# ---- by hand: a window of its own, titled with the frame rate.
start_saver
own=""
wait_until "a window of its own" eval 'own=$(xdotool search --name "^Tarnel \[.* fps\]$" 2>/dev/null | head -n1) && [ -n "$own" ]'
wait_until "the picture in its own window" shows_picture "$own" 960 540
stop_saver TERM "SIGTERM in its own window"
step "own window $own, 960 x 540; SIGTERM: ended by it after $took_ms ms"

# ---- the X server goes away: code 1.
start_saver --root
wait_until "the picture on the root window again" shows_picture "$root" 1920 1080
# A write in flight when the server goes would raise SIGPIPE: ignored, it
# fails and ends in the lost connection's exit code instead of a death.
sigign=$(sed -n 's/^SigIgn:[[:space:]]*//p' "/proc/$saver_pid/status")
(((16#${sigign:-0} >> 12) & 1)) || fail "tarnel-saver would die of SIGPIPE (SigIgn $sigign)"
stop_xvfb KILL
since=$(now_ms) since_s=$SECONDS
bounded_wait_pid "$saver_pid" "$deadline" ||
  fail "tarnel-saver did not end without its X server in $(waited "$since_s" "$deadline")"
status=$rc
saver_pid=""
[ "$status" -eq 1 ] || fail "X server gone: exit code $status, not 1"
step "X server gone: exit code 1 after $(($(now_ms) - since)) ms"

echo "PASS"
