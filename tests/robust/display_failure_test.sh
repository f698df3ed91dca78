#!/usr/bin/env bash
# The toy with displays that fail:
#   - no DISPLAY at all, and a DISPLAY that names no server: the toy says
#     "Couldn't create window!" (on stderr, where no box can be shown) and
#     exits with code 0;
#   - the X server killed while the toy draws: the toy reports it and exits
#     by itself, promptly, without a crash (no signal, no sanitizer report).
# Every wait is bounded: a toy that hangs fails the test instead of stalling it.
#   display_failure_test.sh PATH/TO/tarnel
set -u
source "$(dirname "$0")/../lib/xvfb.sh"
toy=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-display.XXXXXX")
toy_pid=""
cleanup() {
  [ -n "$toy_pid" ] && kill -KILL "$toy_pid" 2>/dev/null
  xvfb_stop KILL
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Nothing from the caller's session may give the toy a display or choose a
# headless driver for it.
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Waits for process $1 up to $2 seconds (scaled with the load); sets rc, or
# fails.
wait_bounded() {
  local pid=$1 base=$2 what=$3 start=$SECONDS
  bounded_wait_pid "$pid" "$base" && return 0
  fail "$what: still running after $(waited "$start" "$base")"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid"
  rc=$?
}

no_sanitizer_report() {
  if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$work/err"; then
    fail "$1: sanitizer report:"
    head -n 30 "$work/err" >&2
  fi
}

# Start-up without a display: the error text, then exit code 0.
no_window() {
  local what=$1
  shift
  "$toy" "$@" >"$work/out" 2>"$work/err" &
  toy_pid=$!
  wait_bounded "$toy_pid" 10 "$what"
  toy_pid=""
  [ "$rc" -eq 0 ] || fail "$what: exit code $rc, expected 0"
  grep -qF "Couldn't create window!" "$work/err" ||
    fail "$what: no \"Couldn't create window!\" on stderr: $(head -c 300 "$work/err")"
  no_sanitizer_report "$what"
  echo "$what: exit code $rc, stderr: $(head -n 1 "$work/err")"
}

no_window "no DISPLAY"
# The toy ignores its command line, whatever is on it.
no_window "no DISPLAY, odd arguments" --help -x '' $'two\nlines' "$(printf 'a%.0s' $(seq 1 5000))"

# A display number that names no server, held so that none (another
# suite's Xvfb) takes it meanwhile.
hold_unused_display || fail "no display number to hold"
n=$HELD_DISPLAY
DISPLAY=":$n" no_window "DISPLAY=:$n with no server"
xvfb_stop
DISPLAY="not a display" no_window "DISPLAY='not a display'"

# The server goes away under the running toy, gently (TERM) and not (KILL).
for sig in TERM KILL; do
  what="X server killed with SIG$sig"
  if ! xvfb_start 1920x1080x24; then
    fail "$what: Xvfb did not start"
    continue
  fi
  "$toy" >"$work/out" 2>"$work/err" &
  toy_pid=$!
  # Drawing: the title carries a frame rate.
  wait_for_window '^Tarnel \[.* fps\]$' 20 "$toy_pid" >/dev/null ||
    fail "$what: the toy never drew: $(head -c 300 "$work/err")"
  sleep 1
  # Whether the server's end closes before the toy's next write or during it
  # is a race; during it, a SIGPIPE not ignored kills the toy (seen once in
  # a full run), so the disposition is checked rather than left to the race.
  sigign=$(sed -n 's/^SigIgn:[[:space:]]*//p' "/proc/$toy_pid/status")
  (((16#${sigign:-0} >> 12) & 1)) || fail "$what: the toy would die of SIGPIPE (SigIgn $sigign)"
  xvfb_stop "$sig"
  wait_bounded "$toy_pid" 10 "$what"
  toy_pid=""
  unset DISPLAY
  # A crash is a death by signal (128 + n) or a sanitizer's abort.
  if [ "$rc" -ge 128 ]; then
    fail "$what: the toy died by signal $((rc - 128)): $(head -c 300 "$work/err")"
  fi
  [ -s "$work/err" ] || fail "$what: the toy ended without a word on stderr"
  no_sanitizer_report "$what"
  echo "$what: exit code $rc, stderr: $(head -n 1 "$work/err")"
done

[ "$failures" -eq 0 ] && echo "all display failures handled" || echo "$failures failures"
[ "$failures" -eq 0 ]
