# Sourced by every script that runs a program on a private X screen.
#
#   xvfb_start WxHxD [XVFB_ARGS...]
#       Starts Xvfb with one screen of that size and depth, on a display
#       number that Xvfb picks itself and reports (-displayfd), so runs in
#       parallel never race for a number. Returns once the server accepts
#       clients, with DISPLAY exported and WAYLAND_DISPLAY and SDL_VIDEODRIVER
#       unset, so that what starts next draws on this screen; XVFB_PID is the
#       server. Returns 1, with the server's output on stderr, if it did not
#       come up within 30 s (scaled with the load: tests/lib/waits.sh).
#   xvfb_stop [SIGNAL]
#       Ends the server (SIGTERM unless a signal is named, e.g. KILL) and
#       waits for it. Does nothing when none runs: safe in an EXIT trap.
#   wait_for_window TITLE_REGEX SECONDS [PID]
#       Prints the id of the first window whose title matches (as
#       `xdotool search --name`), polling ten times a second. Returns 1 after
#       SECONDS (scaled with the load), or as soon as process PID has ended.
#   hold_unused_display
#       Sets HELD_DISPLAY to a display number that no X server has, nor can
#       take while this shell runs: it holds that number's lock file, as a
#       server would, until xvfb_stop (a lock left behind by a shell that was
#       killed names a dead process, which servers take over). For tests of a
#       DISPLAY that names no server.
#
# Works under `set -euo pipefail` as under none of them.

# shellcheck source=waits.sh
source "$(dirname "${BASH_SOURCE[0]}")/waits.sh"

XVFB_PID=""
_xvfb_dir=""

xvfb_start() {
  local screen=$1
  shift
  if [ -n "$XVFB_PID" ]; then
    echo "xvfb_start: an Xvfb (pid $XVFB_PID) is already running" >&2
    return 1
  fi
  _xvfb_dir=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-xvfb.XXXXXX") || return 1
  : >"$_xvfb_dir/display"  # before the server's own redirection makes it
  # -noreset: by default the server resets when its last client leaves, and
  # a client connecting during that reset is refused; programs that start
  # helper processes (Wine) connect and leave several times while starting.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset "$@" \
    3>"$_xvfb_dir/display" >"$_xvfb_dir/log" 2>&1 &
  XVFB_PID=$!
  # Xvfb writes the number and a newline once it listens.
  local n="" start=$SECONDS
  until deadline_over "$start" 30; do
    if [ "$(wc -l <"$_xvfb_dir/display")" -ge 1 ]; then
      n=$(head -n 1 "$_xvfb_dir/display")
      break
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$n" ]; then
    echo "xvfb_start: Xvfb did not start (waited $(waited "$start" 30)):" >&2
    cat "$_xvfb_dir/log" >&2
    xvfb_stop KILL
    return 1
  fi
  export DISPLAY=":$n"
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}

xvfb_stop() {
  local signal=${1:-TERM}
  if [ -n "$XVFB_PID" ]; then
    kill "-$signal" "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
  if [ -n "$_xvfb_dir" ]; then
    rm -rf "$_xvfb_dir"
    _xvfb_dir=""
  fi
  _release_display
}

wait_for_window() {
  local pattern=$1 base=$2 pid=${3:-} id="" start=$SECONDS
  while :; do
    id=$(xdotool search --name "$pattern" 2>/dev/null | head -n 1) || true
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then return 1; fi
    deadline_over "$start" "$base" && return 1
    sleep 0.1
  done
}

# An X server takes display N only if it can create /tmp/.XN-lock, or finds
# there the number of a process that no longer runs. A lock of our own, made
# with O_EXCL and naming this shell, keeps every server off N while no server
# listens on it.
HELD_DISPLAY=""
hold_unused_display() {
  local n=$((500 + RANDOM % 4000)) tries
  for tries in $(seq 1 200); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] &&
       (set -o noclobber; printf '%10d\n' "$$" >"/tmp/.X$n-lock") 2>/dev/null; then
      HELD_DISPLAY=$n
      return 0
    fi
    n=$((n + 1))
  done
  echo "hold_unused_display: no free display number in 200 tries" >&2
  return 1
}
_release_display() {
  if [ -n "$HELD_DISPLAY" ]; then
    rm -f "/tmp/.X$HELD_DISPLAY-lock"
    HELD_DISPLAY=""
  fi
}
