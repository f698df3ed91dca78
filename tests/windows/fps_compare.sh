#!/usr/bin/env bash
# Measures the frame rate that the title shows, for the Linux toy and for the
# Windows toy under Wine, one after the other on the same 1920 x 1080 Xvfb
# screen: the 32-bit toy as run-i386.sh runs it here (directly where the
# kernel runs 32-bit code), emulated by qemu-i386 as well where that is
# possible, and the 64-bit toy where it is built. Not a test: it prints the
# figures and asserts nothing.
#   fps_compare.sh [SECONDS] [LINUX_TARNEL]
# Defaults: 20 s each, build/default/toy/tarnel; the Windows toys of
# build/windows and build/windows-x64.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-20}
linux=${2:-$root/build/default/toy/tarnel}
run_i386=$root/scripts/run-i386.sh
source "$here/wine_env.sh"
source "$here/../lib/xvfb.sh"

pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" || true; fi
  [ -z "${WINESERVER:-}" ] || wine_wait_idle 20
  xvfb_stop
}
trap cleanup EXIT
xvfb_start 1920x1080x24

# Runs a toy, samples its title every 0.1 s for $seconds, prints the median.
measure() {
  "$@" >/dev/null 2>&1 &
  pid=$!
  local id
  # Long enough for an emulated Wine to start on a busy machine.
  id=$(wait_for_window '^Tarnel \[' 300 "$pid") || { echo "no window"; return 1; }
  wine_frames "$id" 3 || true  # past start-up
  local rates=() end=$((SECONDS + seconds))
  while [ $SECONDS -lt $end ]; do
    rates+=("$(xdotool getwindowname "$id" | sed -n 's/^Tarnel \[\([0-9.]*\) fps\]$/\1/p')")
    sleep 0.1
  done
  wine_focus "$id" && xdotool key Escape
  wait "$pid" || true
  pid=
  printf '%s\n' "${rates[@]}" | grep . | sort -g |
    awk '{ v[NR] = $1 } END { printf "median %.1f fps over %d readings (quartiles %.1f, %.1f)\n",
                              v[int((NR + 1) / 2)], NR, v[int((NR + 3) / 4)], v[int((3 * NR + 1) / 4)] }'
}

echo "Linux $linux: $(measure "$linux")"

# Each Windows toy in a session of its own begun on this screen.
exe=$root/build/windows/toy/tarnel.exe
if [ -f "$exe" ]; then
  wine_setup "$root/build/windows" 32
  how=$(bash "$run_i386" --check 2>&1) || how=""
  if [ -n "$how" ]; then
    (unset DISPLAY; bash "$run_i386" bash -c "source '$here/wine_env.sh'; wine_setup '$root/build/windows' 32; wine_ensure_prefix")
    wine_fresh_session
    echo "Wine (32-bit, ${how%%:*}) $exe: $(measure bash "$run_i386" "$WINE" "$exe")"
    wine_wait_idle 20
    if [[ $how == direct* ]] && emulated_by=$(bash "$run_i386" --emulate --check 2>&1); then
      emulated_by=${emulated_by#emulated: }
      echo "Wine (32-bit, emulated by ${emulated_by%%, *}) $exe:" \
           "$(measure bash "$run_i386" --emulate "$WINE" "$exe")"
    fi
  else
    echo "Wine (32-bit) $exe: not run: $(bash "$run_i386" --check 2>&1 || true)"
  fi
fi
exe=$root/build/windows-x64/toy/tarnel.exe
if [ -f "$exe" ]; then
  wine_setup "$root/build/windows-x64" 64
  (unset DISPLAY; wine_ensure_prefix)
  wine_fresh_session
  echo "Wine (64-bit) $exe: $(measure "$WINE" "$exe")"
fi
