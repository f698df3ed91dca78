#!/usr/bin/env bash
# The real toy on X screens it may meet: every depth Xvfb offers, no shared
# memory, a huge screen with little memory, an inherited SDL_VIDEODRIVER that
# names a driver showing nothing, and a stalled toy under a key storm. In
# every case the toy either shows the picture (a screenshot made of the
# enlarged grid's blocks, not black, with a changing frame rate in the title)
# and ends with code 0 on Escape, or says "Couldn't create window!" (in its
# box, dismissed with Return, or on stderr where no box can be shown) and ends
# with code 0. A black screen behind a rising frame rate fails.
#
# usage: display_matrix.sh TARNEL PICTURE_CHECK [--sanitized]
# --sanitized skips the memory-limited case: a sanitizer's shadow memory does
# not fit under the limit, so that toy would not even start.
set -euo pipefail
source "$(dirname "$0")/../lib/xvfb.sh"

tarnel=$1
check=$2
sanitized=0
[ "${3:-}" = "--sanitized" ] && sanitized=1

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-matrix.XXXXXX")
toy_pid=""
cleanup() {
  if [ -n "$toy_pid" ]; then
    kill -CONT "$toy_pid" 2>/dev/null || true
    kill -KILL "$toy_pid" 2>/dev/null || true
    wait "$toy_pid" 2>/dev/null || true
  fi
  xvfb_stop KILL
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
case_name=""
# Fails the current case; the caller returns.
fail() {
  echo "FAIL [$case_name]: $*" >&2
  if [ -s "$work/toy.err" ]; then
    echo "--- tarnel stderr:" >&2
    head -c 2000 "$work/toy.err" >&2
  fi
  failures=$((failures + 1))
}

# Waits are deadlines against hangs, not measurements: generous on purpose,
# in seconds on a quiet machine, scaled with the load (tests/lib/waits.sh).
deadline=60

# Waits for the toy to end; sets toy_status, or fails when it does not end.
wait_exit() {
  if ! bounded_wait_pid "$toy_pid" "$deadline"; then
    kill -KILL "$toy_pid" 2>/dev/null || true
    wait "$toy_pid" 2>/dev/null || true
    toy_pid=""
    return 1
  fi
  toy_status=$rc
  toy_pid=""
}

# launch MEMORY_KB [VAR=VALUE...]: starts the toy, under an address-space
# limit unless MEMORY_KB is "-", with those variables added.
launch() {
  local memory=$1
  shift
  (
    [ "$memory" = "-" ] || ulimit -v "$memory"
    exec env "$@" "$tarnel"
  ) >"$work/toy.out" 2>"$work/toy.err" &
  toy_pid=$!
}

rate_of() {
  sed -n 's/^Tarnel \[\([0-9]*\.[0-9]*\) fps\]$/\1/p' <<<"$1"
}

# The picture, shown and drawing: blocks of the grid, not black, and a title
# whose rate changes; then Escape ends the toy with code 0.
check_picture() {
  local window=$1 first stats
  first=$(xdotool getwindowname "$window")
  # Without shared memory a frame reaches the server in strips, and a
  # screenshot taken while the toy draws may mix two frames. The toy is
  # held still while the screen is read, and a few tries see a whole frame
  # even where one was caught half sent; a wrong enlargement is wrong in
  # every one.
  local try
  for try in 1 2 3 4 5 6; do
    kill -STOP "$toy_pid"
    sleep 0.3
    import -window root -depth 8 "$work/shot.ppm"
    kill -CONT "$toy_pid"
    stats=$("$check" "$work/shot.ppm" 2>&1 | tail -n 1) && break
    if [ "$try" -eq 6 ]; then
      fail "the screen is not the enlarged grid: $stats"
      return 1
    fi
  done
  # A black screen: every mean 0 and a single colour.
  if [[ "$stats" =~ meanR=0\.0\ meanG=0\.0\ meanB=0\.0\ distinct=1\  ]]; then
    fail "black screen behind the title '$first'"
    return 1
  fi
  local start=$SECONDS
  while [ "$(xdotool getwindowname "$window")" = "$first" ]; do
    deadline_over "$start" "$deadline" && { fail "the title stays '$first' after $(waited "$start" "$deadline")"; return 1; }
    sleep 0.2
  done
  [ -n "$(rate_of "$first")" ] || { fail "title '$first'"; return 1; }
  xdotool windowfocus --sync "$window" key Escape
  wait_exit || { fail "no end after Escape"; return 1; }
  [ "$toy_status" -eq 0 ] || { fail "exit code $toy_status after Escape"; return 1; }
  result="picture (${stats#blocks=ok }), title '$first', Escape: exit code 0"
}

# Start-up refused: the box, dismissed by the keyboard, or the message on
# stderr; code 0 either way.
check_refusal() {
  local box=$1
  if [ -n "$box" ]; then
    kill -0 "$toy_pid" 2>/dev/null || { fail "the box vanished by itself"; return 1; }
    xdotool windowfocus --sync "$box" key Return
  fi
  wait_exit || { fail "no end after the box"; return 1; }
  [ "$toy_status" -eq 0 ] || { fail "exit code $toy_status after the refusal"; return 1; }
  if [ -z "$box" ]; then
    if ! grep -qx "Error: Couldn't create window!" "$work/toy.err"; then
      fail "ended without a window, box or message"
      return 1
    fi
    result="\"Couldn't create window!\" on stderr, exit code 0"
  else
    result="\"Couldn't create window!\" box, dismissed: exit code 0"
  fi
}

# Whatever the toy does on the current screen: the picture, or the refusal
# if allowed ("either") rather than required to show ("picture").
expect_outcome() {
  local want=$1 window="" box=""
  local start=$SECONDS
  while :; do
    window=$(xdotool search --name '^Tarnel \[.* fps\]$' 2>/dev/null | head -n 1) || true
    box=$(xdotool search --name '^Error$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] || [ -n "$box" ] && break
    kill -0 "$toy_pid" 2>/dev/null && ! deadline_over "$start" "$deadline" || break
    sleep 0.1
  done
  if [ -n "$window" ]; then
    check_picture "$window"
  elif [ "$want" = "picture" ]; then
    fail "no picture: $([ -n "$box" ] && echo "the error box" || echo "no window")"
  elif [ -n "$box" ] || ! kill -0 "$toy_pid" 2>/dev/null; then
    check_refusal "$box"
  else
    fail "neither a window with a frame rate nor the error box after $(waited "$start" "$deadline")"
  fi
}

# screen | Xvfb options | address-space limit (KB) or - | variables | expected
cases=(
  "1280x720x24||-||picture"
  "1280x720x16||-||picture"
  "1280x720x15||-||picture"
  "1280x720x30||-||picture"
  "1280x720x8||-||either"
  "1280x720x24|-extension MIT-SHM|-||picture"
  "7680x4320x24||150000||either"
  "1280x720x24||-|SDL_VIDEODRIVER=dummy|picture"
  "1280x720x24||-|SDL_VIDEODRIVER=offscreen|picture"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r screen options memory vars want <<<"$entry"
  case_name="$screen${options:+ $options}${vars:+ $vars}"
  [ "$memory" = "-" ] || case_name+=" in $((memory / 1000)) MB of address space"
  if [ "$memory" != "-" ] && [ "$sanitized" -eq 1 ]; then
    echo "SKIP [$case_name]: sanitizers do not fit under a memory limit"
    continue
  fi
  # shellcheck disable=SC2086
  xvfb_start "$screen" $options || { fail "Xvfb did not start"; continue; }
  result=""
  # shellcheck disable=SC2086
  launch "$memory" $vars
  expect_outcome "$want" || true
  [ -z "$result" ] || echo "ok   [$case_name]: $result"
  if [ -n "$toy_pid" ]; then
    kill -KILL "$toy_pid" 2>/dev/null || true
    wait "$toy_pid" 2>/dev/null || true
    toy_pid=""
  fi
  xvfb_stop
done

# A driver that shows nothing, inherited, and no display at all: the toy
# must not run invisibly.
for driver in dummy offscreen; do
  case_name="SDL_VIDEODRIVER=$driver, no display"
  result=""
  (unset DISPLAY WAYLAND_DISPLAY; export XDG_RUNTIME_DIR="$work"; launch - SDL_VIDEODRIVER=$driver
   wait_exit && exit "$toy_status"; exit 99) && status=0 || status=$?
  if [ "$status" -eq 99 ]; then
    fail "still running after $deadline s (scaled with the load)"
  elif [ "$status" -ne 0 ]; then
    fail "exit code $status"
  elif ! grep -qx "Error: Couldn't create window!" "$work/toy.err"; then
    fail "no \"Couldn't create window!\" on stderr"
  else
    echo "ok   [$case_name]: \"Couldn't create window!\" on stderr, exit code 0"
  fi
done

# Stalled (stopped, or swapped out) while a key storm comes in, far more
# keys than its message queue holds, with Escape last: Escape still ends it.
case_name="stopped toy, 1500 keys and Escape, continued"
xvfb_start 1280x720x24
launch -
if window=$(wait_for_window '^Tarnel \[.* fps\]$' "$deadline" "$toy_pid"); then
  xdotool windowfocus --sync "$window"
  kill -STOP "$toy_pid"
  storm=()
  for _ in $(seq 1500); do storm+=(a); done
  xdotool key --delay 0 "${storm[@]}" Escape
  kill -CONT "$toy_pid"
  if ! wait_exit; then
    fail "Escape was lost: still running"
  elif [ "$toy_status" -ne 0 ]; then
    fail "exit code $toy_status"
  else
    echo "ok   [$case_name]: exit code 0"
  fi
else
  fail "no window"
fi
xvfb_stop

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed" >&2; exit 1; }
echo PASS
