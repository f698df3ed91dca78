# Sourced by the Wine tests and by wine_prefix.sh. Sets up the environment
# that runs one Windows build's programs under Debian's Wine:
#   wine_setup BUILD_DIR BITS   BITS is 32 or 64, the build's pointer size
# afterwards WINE is the loader for that size, WINESERVER its server, and
# WINEPREFIX the build's own prefix, BUILD_DIR/wine-prefix.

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

# Creates the prefix unless a finished one is there, so a test can run alone.
wine_ensure_prefix() {
  if [ ! -f "$WINEPREFIX/.tarnel-ready" ]; then
    bash "$(dirname "${BASH_SOURCE[0]}")/wine_prefix.sh" "$(dirname "$WINEPREFIX")" "$WINE_BITS"
  fi
}

# Waits until every process of this prefix has ended, killing them after
# `limit` seconds. Only tests that hold the prefix's lock call it.
wine_wait_idle() {
  local limit=${1:-20}
  if ! timeout "$limit" "$WINESERVER" -w; then
    "$WINESERVER" -k || true
  fi
}
