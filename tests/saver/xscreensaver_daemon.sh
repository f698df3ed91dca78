#!/usr/bin/env bash
# tarnel-saver under the real XScreenSaver daemon, on Xvfb: installed with
# cmake --install, named alone in the user's ~/.xscreensaver (mode one),
# started by `xscreensaver-command -activate`, where the screen must show the
# picture in blocks, replaced by a new one on `-cycle`, and ended by
# `-deactivate`; twenty such rounds leave no process of ours behind. The
# daemon runs with -verbose, and its log must hold no line of a hack of ours
# that "exited abnormally": the daemon stops a hack with SIGTERM and expects
# it to end by that signal (its graphics process reaps and logs the hack it
# stopped on -cycle; on -deactivate it ends before it would). The daemon
# refuses to run as root: as root, the test runs it as an unprivileged user
# of its own (created if missing). Its hacks are told by descent from this
# test's daemon, so another suite's daemon and hacks may run beside it as the
# same user. How long each hack took to end after -deactivate is printed, not
# asserted.
#
# usage: xscreensaver_daemon.sh BUILD_DIR PICTURE_CHECK [CYCLES]
set -euo pipefail

build=$1
check=$2
cycles=${3:-20}
test_user=tarnel-test

work=$(mktemp -d)
daemon_pid=""
run_uid=""
cleanup() {
  local hacks=""
  if [ -n "$daemon_pid" ]; then
    hacks=$(hacks_under "$daemon_pid")
    as_user xscreensaver-command -exit >/dev/null 2>&1 || true
    local i
    for i in $(seq 1 50); do kill -0 "$daemon_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$daemon_pid" 2>/dev/null || true
    wait "$daemon_pid" 2>/dev/null || true
  fi
  # What the daemon started and left running, by the pids seen under it.
  local pid
  for pid in $hacks; do kill -KILL "$pid" 2>/dev/null || true; done
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

# ---- who runs the daemon.
if [ "$(id -u)" -eq 0 ]; then
  ensure_test_user "$test_user"
  run_uid=$(id -u "$test_user")
  as_user() { setpriv --reuid="$test_user" --regid="$test_user" --clear-groups -- "$@"; }
else
  run_uid=$(id -u)
  as_user() { "$@"; }
fi

# ---- the hack and its settings file, installed the way users install them.
chmod 755 "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" --component saver >"$work/install.log"
hack=$(find "$prefix" -path '*/xscreensaver/tarnel-saver' -type f)
[ -x "$hack" ] && [[ "$hack" == "$prefix/libexec/xscreensaver/tarnel-saver" ]] ||
  fail "cmake --install put no hack into libexec/xscreensaver: $(cat "$work/install.log")"
[ -f "$prefix/share/xscreensaver/config/tarnel-saver.xml" ] ||
  fail "cmake --install put no tarnel-saver.xml into share/xscreensaver/config"
grep -q '<screensaver name="tarnel-saver"' "$prefix/share/xscreensaver/config/tarnel-saver.xml" ||
  fail "tarnel-saver.xml does not name the hack"
step "installed $hack and its settings file"

home="$work/home"
mkdir "$home"
cat >"$home/.xscreensaver" <<SETTINGS
mode:		one
selected:	0
timeout:	1:00:00
cycle:		1:00:00
lock:		False
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
programs:	$hack --root \\n
SETTINGS
chown -R "$run_uid" "$home"

start_xvfb 1920x1080
step "X server on $DISPLAY"

as_user env HOME="$home" DISPLAY="$DISPLAY" xscreensaver -no-splash -verbose \
  >"$work/daemon.log" 2>&1 &
daemon_pid=$!
daemon_answers() { as_user env HOME="$home" xscreensaver-command -time >/dev/null 2>&1; }
wait_until "the daemon to answer" daemon_answers
step "xscreensaver runs as uid $run_uid"

command() { as_user env HOME="$home" xscreensaver-command "$@" >/dev/null 2>&1; }
# The running (not yet ended) hack's pid, if any.
hack_running() {
  local pid
  pid=$(hacks_under "$daemon_pid" | head -n 1)
  [ -n "$pid" ] && echo "$pid"
}
# A new hack, far enough to take SIGTERM as a close request (its handler is
# in place) rather than dying of it while it starts.
catches_sigterm() {
  local mask
  mask=$(sed -n 's/^SigCgt:\t*//p' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (((16#$mask >> 14) & 1))
}
# ... that has started drawing: its first frame's rows are in shared memory
# (Xvfb offers MIT-SHM), so it has found and watches the daemon's window. A
# user ends the saver once it shows; ended sooner, the daemon takes its window
# away before the hack has looked at it, and the hack rightly finds none.
draws() { grep -q '/SYSV' "/proc/$1/maps" 2>/dev/null; }
hack_started() {
  hack_pid=$(hack_running) && [ "$hack_pid" != "$last_pid" ] && catches_sigterm "$hack_pid" &&
    draws "$hack_pid"
}
hack_ended() { ! kill -0 "$hack_pid" 2>/dev/null || [ "$(ps -o stat= -p "$hack_pid" | cut -c1)" = Z ]; }
root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')

last_pid=""
slowest=0
for cycle in $(seq 1 "$cycles"); do
  command -activate || fail "xscreensaver-command -activate"
  wait_until "the hack to start (cycle $cycle)" hack_started
  if [ "$cycle" -eq 1 ] || [ "$cycle" -eq "$cycles" ]; then
    wait_until "the picture on the screen (cycle $cycle)" shows_picture "$root" 1920 1080
    step "cycle $cycle: hack $hack_pid, the screen shows the picture: $stats"
  fi
  # A new hack in place of this one: the daemon stops it and reaps it.
  last_pid=$hack_pid
  command -cycle || fail "xscreensaver-command -cycle"
  wait_until "the hack to end after -cycle (cycle $cycle)" hack_ended
  wait_until "a new hack after -cycle (cycle $cycle)" hack_started
  command -deactivate || fail "xscreensaver-command -deactivate"
  since=$(now_ms)
  wait_until "the hack to end after -deactivate (cycle $cycle)" hack_ended
  took=$(($(now_ms) - since))
  [ "$took" -le "$slowest" ] || slowest=$took
  last_pid=$hack_pid
done
step "$cycles cycles: each hack ended at most $slowest ms after -deactivate returned"

no_process_left() { [ -z "$(hacks_under --zombies "$daemon_pid")" ]; }
wait_until "every hack process (zombies too) to go" no_process_left
if grep -q 'tarnel-saver:' "$work/daemon.log"; then
  fail "the hack complained: $(grep 'tarnel-saver:' "$work/daemon.log" | head -n 5)"
fi
step "no process of ours left, nothing on the hack's stderr"
# The daemon did see our hacks end: it logs each one it stops.
stopped=$(grep -c 'killing pid .*tarnel-saver' "$work/daemon.log" || true)
[ "$stopped" -ge "$cycles" ] || fail "the daemon's log names $stopped stopped hacks, not $cycles or more"
if grep 'abnormally' "$work/daemon.log" | grep -q 'tarnel-saver'; then
  fail "the daemon logged a hack of ours as ended abnormally:
$(grep 'abnormally' "$work/daemon.log" | grep 'tarnel-saver' | head -n 5)"
fi
step "the daemon's log: $stopped hacks of ours stopped, none \"exited abnormally\""
echo "PASS"
