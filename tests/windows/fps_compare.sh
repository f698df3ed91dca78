#!/usr/bin/env bash
# Measures the frame rate that the title shows, for the Linux toy and for the
# Windows toy under Wine, one after the other on the same 1920 x 1080 Xvfb
# screen. Not a test: it prints the figures and asserts nothing.
#   fps_compare.sh [SECONDS] [LINUX_TARNEL] [WINDOWS_BUILD_DIR]
# Defaults: 20 s each, build/default/toy/tarnel, and build/windows where
# the 32-bit Wine runs here, else build/windows-x64.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-20}
linux=${2:-$root/build/default/toy/tarnel}
winbuild=${3:-}
source "$here/wine_env.sh"
source "$here/../lib/xvfb.sh"

if [ -z "$winbuild" ]; then
  wine_setup "$root/build/windows" 32
  if wine_can_run >/dev/null; then winbuild=$root/build/windows; else winbuild=$root/build/windows-x64; fi
fi
# The PE header says which Wine runs it: machine 014c is i386, 8664 x86-64.
exe=$winbuild/toy/tarnel.exe
pe=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
bits=32
[ "$(od -An -tx2 -j$((pe + 4)) -N2 "$exe" | tr -d ' ')" = 8664 ] && bits=64
wine_setup "$winbuild" "$bits"
wine_ensure_prefix

pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" || true; fi
  wine_wait_idle 20
  xvfb_stop
}
trap cleanup EXIT
xvfb_start 1920x1080x24

# Runs a toy, samples its title every 0.1 s for $seconds, prints the median.
measure() {
  "$@" >/dev/null 2>&1 &
  pid=$!
  local id
  id=$(wait_for_window '^Tarnel \[' 30 "$pid") || { echo "no window"; return 1; }
  sleep 1  # past start-up
  local rates=() end=$((SECONDS + seconds))
  while [ $SECONDS -lt $end ]; do
    rates+=("$(xdotool getwindowname "$id" | sed -n 's/^Tarnel \[\([0-9.]*\) fps\]$/\1/p')")
    sleep 0.1
  done
  xdotool windowfocus --sync "$id" key Escape
  wait "$pid" || true
  pid=
  printf '%s\n' "${rates[@]}" | grep . | sort -g |
    awk '{ v[NR] = $1 } END { printf "median %.1f fps over %d readings (quartiles %.1f, %.1f)\n",
                              v[int((NR + 1) / 2)], NR, v[int((NR + 3) / 4)], v[int((3 * NR + 1) / 4)] }'
}

echo "Linux $linux: $(measure "$linux")"
echo "Wine ($bits-bit) $winbuild/toy/tarnel.exe: $(measure "$WINE" "$winbuild/toy/tarnel.exe")"
