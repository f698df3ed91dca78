#!/usr/bin/env bash
# The real Windows toy under Wine on a 1920 x 1080 Xvfb screen, driven by real
# X input: its window is titled "Tarnel", then "Tarnel [N.NNN fps]"; it covers
# the screen; the screen shows the picture enlarged in blocks; a held letter,
# seen through GetAsyncKeyState, changes how the picture evolves; Escape, and
# Alt+F4 through the system's default handling, end it with exit code 0, and
# other keys do not.
#   window.sh TARNEL_EXE BITS BUILD_DIR
# Exit 77 (skipped) where this machine cannot run that size of Wine.
set -euo pipefail
exe=$1 bits=$2 build=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
source "$here/../lib/xvfb.sh"
wine_test_begin "$build" "$bits"

work=$(mktemp -d)
toy=
cleanup() {
  if [ -n "$toy" ] && kill -0 "$toy" 2>/dev/null; then kill "$toy" 2>/dev/null || true; fi
  wine_wait_idle 20
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

xvfb_start 1920x1080x24
wine_fresh_session

# Mean red, green and blue (0..255) of the whole screen, saved as $1.
screen_means() {
  import -window root "$1"
  convert "$1" -format '%[fx:round(255*mean.r)] %[fx:round(255*mean.g)] %[fx:round(255*mean.b)]\n' info:
}
# Lengths of the runs of equal pixels along one line of an image.
run_lengths() {
  convert "$1" -crop "$2" +repage -depth 8 txt:- |
    awk 'NR > 1 { if ($3 == prev) n++; else { if (n) print n; n = 1; prev = $3 } } END { print n }'
}
title_rate() { sed -n 's/^Tarnel \[\([0-9]*\.[0-9]*\) fps\]$/\1/p' <<<"$1"; }

"$WINE" "$exe" >"$work/toy.log" 2>&1 &
toy=$!

# The titles from start-up to the first frame's: polled as fast as X answers,
# so the short-lived first title is seen too.
titles=()
start=$SECONDS
until deadline_over "$start" 300; do
  t=$(xwininfo -root -children 2>/dev/null | sed -n 's/^ *0x[0-9a-f]* "\(Tarnel[^"]*\)".*/\1/p' | head -1)
  if [ -n "$t" ] && { [ ${#titles[@]} -eq 0 ] || [ "${titles[-1]}" != "$t" ]; }; then titles+=("$t"); fi
  [[ "$t" == *fps* ]] && break
  kill -0 "$toy" 2>/dev/null || break
done
echo "titles at start-up: $(printf '"%s" ' "${titles[@]}")"
if [ ${#titles[@]} -lt 2 ] || [ "${titles[0]}" != "Tarnel" ] || [ -z "$(title_rate "${titles[-1]}")" ]; then
  fail "expected \"Tarnel\" then \"Tarnel [N.NNN fps]\""
  cat "$work/toy.log"
  exit 1
fi
echo "ok: titled \"Tarnel\", then \"${titles[-1]}\""

id=$(xdotool search --name '^Tarnel \[' | head -1)
geometry=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                                    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x","y" "w"x"h}')
[ "$geometry" = "0,0 1920x1080" ] || fail "window at $geometry, expected 0,0 1920x1080"
echo "ok: the window covers the screen ($geometry)"

# The caption keeps changing, always in the same form, with a positive rate.
# The rate itself is a figure of this machine (an emulated 32-bit Wine draws
# a few frames a second), printed, not judged.
rates=()
for i in $(seq 1 8); do
  t=$(xdotool getwindowname "$id")
  r=$(title_rate "$t")
  if [ -z "$r" ] || ! awk -v r="$r" 'BEGIN { exit !(r > 0) }'; then fail "title \"$t\""; break; fi
  rates+=("$r")
  wine_frames "$id" 1 || { fail "the title stopped changing after \"$t\""; break; }
done
fps=$(printf '%s\n' "${rates[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
echo "ok: the title shows the rate, median $fps fps (${rates[*]})"

wine_focus "$id" || fail "the window never became viewable"
# Keys are read once per frame: a key is held until two frames have begun
# since it went down (three titles later), however long frames take.
hold() { xdotool keydown "$1"; wine_frames "$id" 3 || true; xdotool keyup "$1"; }
# After a reseed (P) the Q preset, which the toy starts with, flashes bright
# for some 60 frames, then stays dark for many hundreds. The X preset instead
# settles within 150 frames on a bright orange-yellow field (about
# 255,176,19) and stays there. Neither depends on the seed.
is_dark() { [ "$2" -lt 120 ]; }
is_x_field() { [ "$1" -gt 230 ] && [ "$2" -gt 150 ] && [ "$3" -lt 60 ]; }

# Without a letter: reseeded under Q, the picture goes dark.
hold P
seen=
for i in $(seq 1 40); do
  wine_frames "$id" 10 || break
  read -r r g b < <(screen_means "$work/without.png")
  seen="$seen $r,$g,$b"
  if is_dark "$r" "$g" "$b"; then break; fi
done
echo "reseeded under Q, mean colours:$seen"
is_dark "$r" "$g" "$b" || fail "the reseeded picture under Q never went dark"

# Holding X switches the preset: the same reseed now grows the X field, and
# it stays for three screenshots at least 50 frames apart, which Q's flash
# of some 60 frames cannot.
hold X
hold P
seen=
streak=0
for i in $(seq 1 14); do
  wine_frames "$id" 50 || break
  read -r r g b < <(screen_means "$work/with.png")
  seen="$seen $r,$g,$b"
  if is_x_field "$r" "$g" "$b"; then streak=$((streak + 1)); else streak=0; fi
  [ "$streak" -ge 3 ] && break
done
echo "reseeded after holding X, mean colours:$seen"
[ "$streak" -ge 3 ] || fail "holding X did not change the picture's evolution"
cp "$work/with.png" "$build/tarnel-wine-screen.png"

# Enlarged in blocks: 1920 / 256 = 7.5 and 1080 / 256 = 4.2 pixels a cell, no
# smoothing, so every run of equal pixels spans whole cells, and a busy
# picture has many of them on each line.
for line in 1920x1+0+100 1920x1+0+540 1920x1+0+1000; do
  read -r n shortest < <(run_lengths "$work/with.png" "$line" | sort -n | awk 'NR == 1 { m = $1 } END { print NR, m }')
  { [ "$n" -ge 50 ] && [ "$shortest" -ge 7 ]; } || fail "row $line: $n runs, shortest $shortest"
done
for line in 1x1080+100+0 1x1080+960+0 1x1080+1800+0; do
  read -r n shortest < <(run_lengths "$work/with.png" "$line" | sort -n | awk 'NR == 1 { m = $1 } END { print NR, m }')
  { [ "$n" -ge 30 ] && [ "$shortest" -ge 4 ]; } || fail "column $line: $n runs, shortest $shortest"
done
echo "ok: the picture is enlarged in blocks of at least 7 x 4 equal pixels"

# Waits for the toy to end after $1 (a limit of 120 s against hangs: an
# emulated Wine takes seconds to wind down); it must exit with code 0.
expect_exit() {
  local start started=$SECONDS
  start=$(date +%s%N)
  if ! bounded_wait_pid "$toy" 120; then
    fail "still running $(waited "$started" 120) after $1"
    return
  fi
  local rc=$rc
  toy=
  echo "ended $(( ($(date +%s%N) - start) / 1000000 )) ms after $1, exit code $rc"
  [ "$rc" -eq 0 ] || fail "exit code $rc after $1"
}

# Escape closes the window; the process ends with exit code 0.
xdotool key Escape
expect_exit Escape

# Other keys are swallowed; Alt+F4 still closes, through the default handling
# of the system keys.
"$WINE" "$exe" >"$work/toy.log" 2>&1 &
toy=$!
if ! id=$(wait_for_window '^Tarnel \[' 300 "$toy"); then
  fail "no window on the second start"; cat "$work/toy.log"
else
  wine_focus "$id" || fail "the window never became viewable"
  xdotool key Return space Tab F1 BackSpace Left
  # Escape would end it within a frame or two: give the keys five.
  wine_frames "$id" 5 || true
  if kill -0 "$toy" 2>/dev/null; then
    echo "ok: Return, space, Tab, F1, BackSpace and Left leave it running"
    xdotool key alt+F4
    expect_exit Alt+F4
  else
    fail "a key other than Escape ended the toy"
    toy=
  fi
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
