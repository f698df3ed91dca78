# Sourced by the Wine tests and by wine_prefix.sh. Sets up the environment
# that runs one Windows build's programs under Debian's Wine:
#   wine_setup BUILD_DIR BITS   BITS is 32 or 64, the build's pointer size
# afterwards WINE is the loader for that size, WINESERVER its server, and
# WINEPREFIX the build's own prefix, BUILD_DIR/wine-prefix.
#
# Each build folder has a prefix of its own, and a Wine server serves one
# prefix only: another checkout's tests, or the other size's, never meet this
# prefix's server, and `wineserver -k` here ends only this prefix's programs.
# The tests of one prefix take turns: CTest's RESOURCE_LOCK wine_prefix within
# one run, and the lock file BUILD_DIR/wine-prefix.lock across runs (two
# `ctest --preset windows` of one checkout at once), which wine_ensure_prefix
# takes and the test holds until it ends.

# shellcheck source=../lib/waits.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/waits.sh"

wine_setup() {
  local build bits=$2
  build=$(cd "$1" && pwd)  # Wine takes absolute prefixes only
  export WINEPREFIX="$build/wine-prefix"
  # Quiet, but the one channel that says why a window could not be made.
  export WINEDEBUG=-all,err+winediag
  # No Mono or Gecko installers: the programs need neither.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # Debian's `wine` script always prefers the 32-bit loader when wine32 is
  # installed, so each size names its own loader.
  if [ "$bits" = 32 ]; then
    export WINEARCH=win32
    WINE=/usr/lib/wine/wine
  else
    export WINEARCH=win64
    WINE=/usr/lib/wine/wine64
  fi
  WINESERVER=/usr/lib/wine/wineserver
  WINE_BITS=$bits
}

# Succeeds when this machine can start the loader. A kernel without 32-bit
# user code (some virtual machines run 64-bit code only) refuses to execute
# the 32-bit loader; that is reported, and the caller skips.
wine_can_run() {
  local out
  if [ ! -x "$WINE" ]; then
    echo "no $WINE_BITS-bit Wine loader at $WINE (scripts/install-deps.sh --windows installs it)"
    return 1
  fi
  if ! out=$("$WINE" --version 2>&1); then
    echo "this machine cannot start the $WINE_BITS-bit Wine loader: $out"
    if [ "$WINE_BITS" = 32 ]; then
      echo "(its kernel runs no 32-bit user code; the 64-bit build's tests cover the same sources)"
    fi
    return 1
  fi
}

# The start of every Wine test: the environment for the build's programs, a
# skip (exit 77) where this machine cannot run that size of Wine, and the
# prefix.
#   wine_test_begin BUILD_DIR BITS
wine_test_begin() {
  wine_setup "$1" "$2"
  local reason
  if ! reason=$(wine_can_run); then
    echo "SKIP: $reason"
    exit 77
  fi
  wine_ensure_prefix
}

# Takes the prefix's lock for the rest of this shell's life (and its
# children's: a Wine server it started holds it until it ends), waiting while
# a test of another CTest run holds it; up to 900 s, scaled with the load.
# Does nothing where this process or its parent holds it already.
wine_lock_prefix() {
  [ "${TARNEL_WINE_PREFIX_LOCKED:-}" != "$WINEPREFIX" ] || return 0
  local start=$SECONDS
  exec {_wine_lock_fd}>>"$WINEPREFIX.lock"
  until flock -n "$_wine_lock_fd"; do
    if deadline_over "$start" 900; then
      echo "gave up waiting for the lock of $WINEPREFIX, held by another test's Wine" \
           "(pids $(fuser "$WINEPREFIX.lock" 2>/dev/null)) after $(waited "$start" 900)" >&2
      return 1
    fi
    sleep 0.5
  done
  export TARNEL_WINE_PREFIX_LOCKED=$WINEPREFIX
}

# Creates the prefix unless a finished one is there, so a test can run alone;
# first takes the prefix's lock.
wine_ensure_prefix() {
  wine_lock_prefix || exit 1
  if [ ! -f "$WINEPREFIX/.tarnel-ready" ]; then
    bash "$(dirname "${BASH_SOURCE[0]}")/wine_prefix.sh" "$(dirname "$WINEPREFIX")" "$WINE_BITS"
  fi
}

# Waits until every process of this prefix has ended, killing them after
# `limit` seconds. Only tests that hold the prefix's lock call it.
wine_wait_idle() {
  local limit=${1:-20}
  if ! timeout "$(scaled "$limit")" "$WINESERVER" -w; then
    "$WINESERVER" -k || true
  fi
}

# Ends whatever Wine session the prefix still has, so that the next program
# starts a fresh one on the current display. A session keeps the screen it
# began with: one begun without a display (wineboot, a tarnel-render run)
# keeps a 1024 x 768 virtual desktop, and a toy started later in it covers
# only that much of a larger screen.
wine_fresh_session() {
  "$WINESERVER" -k 2>/dev/null || true
  wine_wait_idle 20
}

# wine_focus XWINDOW: gives that X window the keyboard focus once it is
# viewable. X refuses the focus to a window that is not (BadMatch, and
# xdotool dies of it), and Wine names a window a while before it maps it, a
# while that emulation makes long. Returns 1, saying so, if it is not viewable
# in 120 s (scaled with the load).
wine_focus() {
  local start=$SECONDS
  until xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; do
    if deadline_over "$start" 120; then
      echo "window $1 not viewable after $(waited "$start" 120)" >&2
      return 1
    fi
    sleep 0.05
  done
  xdotool windowfocus --sync "$1"
}

# wine_frames XWINDOW N: returns once the window's title has changed N times.
# The programs retitle their window with every frame, so at least N frames
# have passed, however slowly they come (an emulated 32-bit Wine may draw
# two a second). Returns 1 when the window is gone or, saying so, after 600 s
# (scaled with the load).
wine_frames() {
  local id=$1 n=$2 seen=0 title prev start=$SECONDS
  prev=$(xdotool getwindowname "$id" 2>/dev/null) || return 1
  while [ "$seen" -lt "$n" ]; do
    if deadline_over "$start" 600; then
      echo "$seen of $n frames of window $id after $(waited "$start" 600)" >&2
      return 1
    fi
    sleep 0.02
    title=$(xdotool getwindowname "$id" 2>/dev/null) || return 1
    if [ "$title" != "$prev" ]; then seen=$((seen + 1)); prev=$title; fi
  done
}
