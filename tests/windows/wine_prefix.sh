#!/usr/bin/env bash
# Makes a fresh Wine prefix for one Windows build: BUILD_DIR/wine-prefix.
#   wine_prefix.sh BUILD_DIR BITS
# Prints how long Wine's first start took. Exits 0 without a prefix (and says
# why) where this machine cannot run that size of Wine.
set -euo pipefail
build=$(cd "$1" && pwd)
bits=$2
source "$(dirname "$0")/wine_env.sh"
wine_setup "$build" "$bits"

if ! reason=$(wine_can_run); then
  echo "wine prefix ($bits-bit): not made: $reason"
  exit 0
fi
# No test of another CTest run may use the prefix while it is made anew.
wine_lock_prefix

# Whatever is left of an old prefix goes, with any server still serving it.
if [ -d "$WINEPREFIX" ]; then
  "$WINESERVER" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
fi
log="$build/wine-prefix.log"

start=$(date +%s%N)
# Wine's very first start in a new prefix now and then stops with "could not
# load kernel32.dll" while the prefix is still being filled in; a second try
# in a clean prefix has always come up. Anything else fails at once.
if ! "$WINE" wineboot -i >"$log" 2>&1; then
  if ! grep -q 'could not load kernel32.dll' "$log"; then
    cat "$log"
    echo "wine prefix ($bits-bit): wineboot failed" >&2
    exit 1
  fi
  echo "wine prefix ($bits-bit): Wine's first start could not load kernel32.dll; once more"
  "$WINESERVER" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  if ! "$WINE" wineboot -i >"$log" 2>&1; then
    cat "$log"
    echo "wine prefix ($bits-bit): wineboot failed twice" >&2
    exit 1
  fi
fi
booted=$(date +%s%N)

# Without a window manager, Wine waits two seconds at every exit for managed
# windows to be released; unmanaged windows exit at once. Set while the
# server from wineboot is still up, then wait for everything to settle.
if ! { "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f &&
       "$WINESERVER" -w; } >>"$log" 2>&1; then
  cat "$log"
  echo "wine prefix ($bits-bit): setting the X11 driver failed" >&2
  exit 1
fi
done_at=$(date +%s%N)
touch "$WINEPREFIX/.tarnel-ready"

ms() { echo "$(( ($2 - $1) / 1000000 ))"; }
echo "wine prefix ($bits-bit): wineboot $(ms "$start" "$booted") ms," \
     "ready after $(ms "$start" "$done_at") ms: $WINEPREFIX"
