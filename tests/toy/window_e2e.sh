#!/usr/bin/env bash
# End to end: the real tarnel on a real X server (Xvfb, 1920 x 1080), driven
# by real X input (xdotool), looked at through screenshots (ImageMagick).
#
# How to find and drive the toy, for this and other tests:
#   - Start an X server, then the toy on it: source tests/lib/xvfb.sh, then
#         xvfb_start 1920x1080x24; build/<preset>/toy/tarnel &
#   - Find the window by its title once it shows a frame rate. The title is
#     "Tarnel" before the first frame; SDL may replace its first window while
#     starting up, so do not search before the rate shows:
#         wait_for_window '^Tarnel \[.* fps\]$' 60 "$toy_pid"
#   - Give it the keyboard (no window manager runs under Xvfb):
#         xdotool windowfocus --sync WINDOW
#   - Letters are polled once per frame: hold them with xdotool keydown /
#     keyup. P reseeds. `xdotool key Escape` quits with exit code 0; so does
#     SIGTERM, which the toy takes as a close request.
#   - The window covers the screen and shows the 256 x 256 picture enlarged:
#     screen column x shows grid column floor(x * 256 / 1920).
#
# usage: window_e2e.sh TARNEL PICTURE_CHECK [SCREENSHOT.png]
# With SCREENSHOT.png, a 960 x 540 copy of a screenshot of the running toy is
# written there.
set -euo pipefail
source "$(dirname "$0")/../lib/xvfb.sh"
source "$(dirname "$0")/../lib/steps.sh"

tarnel=$1
check=$2
keep_shot=${3:-}

work=$(mktemp -d)
toy_pid=""
cleanup() {
  if [ -n "$toy_pid" ] && kill -0 "$toy_pid" 2>/dev/null; then kill -KILL "$toy_pid" || true; fi
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT

xvfb_start 1920x1080x24 || fail "no X server"
step "X server on $DISPLAY"

start_toy() {
  # Arguments are ignored by the toy.
  "$tarnel" --frames 3 -x "ignored argument" >"$work/toy.out" 2>"$work/toy.err" &
  toy_pid=$!
  if ! window=$(wait_for_window '^Tarnel \[.* fps\]$' "$deadline" "$toy_pid"); then
    kill -0 "$toy_pid" 2>/dev/null || fail "tarnel ended while starting"
    fail "no window titled with a frame rate"
  fi
}

# Waits for the toy to end; sets toy_status.
wait_exit() {
  local start=$SECONDS
  bounded_wait_pid "$toy_pid" "$deadline" || fail "tarnel did not end in $(waited "$start" "$deadline")"
  toy_status=$rc
  toy_pid=""
}

# Screenshot of the whole screen; sets stats to the checker's line and
# checks that the picture is made of equal blocks.
shot=0
screenshot() {
  shot=$((shot + 1))
  import -window root -depth 8 "$work/shot$shot.ppm"
  stats=$("$check" "$work/shot$shot.ppm") || fail "screenshot $shot is not an enlarged grid: $stats"
}

last_seen() {
  echo "${stats:-no screenshot yet}; title '$(xdotool getwindowname "${window:-0}" 2>&1)'"
}

# stat NAME: a value of the last screenshot's statistics.
stat() { sed -n "s/.*\\b$1=\\([0-9.]*\\).*/\\1/p" <<<"$stats"; }
within() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'; }

# Fingerprints of the 256 x 256 cell picture, from runs of the effect with
# tarnel-render: the same for every seed and every earlier history.
#
# P held: the fields are reseeded every frame; within about 20 frames the
# picture settles to saturated red over noisy green (means R 255, G 98,
# B 30.6, under 400 distinct colours, almost every neighbour different).
looks_reseeded() {
  screenshot
  within "$(stat meanR)" 253 255 && within "$(stat meanG)" 94 102 &&
    within "$(stat meanB)" 29.5 32 && within "$(stat distinct)" 100 400 &&
    within "$(stat edges)" 40000 65280
}
# Preset X on fresh noise: within about 80 frames the picture settles to a
# bright, almost still state (means R 255, G 175.8, B 19.0, about 800
# distinct colours). Preset Q passes near that green only for a few frames
# on its way, with far less blue, and never stays there.
looks_like_x_once() {
  screenshot
  within "$(stat meanR)" 253 255 && within "$(stat meanG)" 172 180 &&
    within "$(stat meanB)" 18 20.5 && within "$(stat distinct)" 400 2000
}
# ... and still so after more frames.
looks_like_x() {
  looks_like_x_once || return 1
  let_frames_pass
  looks_like_x_once
}
# Now and then fresh noise dies out under X instead (V gone: one flat
# colour), as `tarnel-render --seed 30 --frames 2020 --keys
# 1310-1314:P,1315-1319:PX,1320-2019:X` shows; about one noise in fifty.
# Such a picture says nothing about the keys, so the test does what a user
# would: P once more, X still held.
looks_dead() { [ "$(stat distinct)" -le 2 ]; }
looks_like_x_or_reseed() {
  looks_like_x && return 0
  if looks_dead; then
    step "the noise died out under X ($stats): P once more"
    xdotool keydown p
    wait_until "the reseeded picture" looks_reseeded
    xdotool keyup p
  fi
  return 1
}
title_is_not() { [ "$(xdotool getwindowname "$window")" != "$1" ]; }
# Lets a good number of frames run: at least a second and a new title.
let_frames_pass() {
  local before
  before=$(xdotool getwindowname "$window")
  sleep 1
  wait_until "more frames" title_is_not "$before"
}

# ---- first run: the window, the title, the keys, Escape.
start_toy
step "window $window"

geometry=$(xwininfo -id "$window")
for want in "Absolute upper-left X:  0" "Absolute upper-left Y:  0" "Width: 1920" "Height: 1080"; do
  grep -qF "$want" <<<"$geometry" || fail "window geometry lacks '$want': $geometry"
done
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "window is not topmost"
step "covers the screen at (0, 0), topmost"

first=$(xdotool getwindowname "$window")
wait_until "the title to change" title_is_not "$first"
# The rate is that of the last frame, so it agrees with how often the title
# changes, however fast or slow this machine draws; a rate taken from the
# time since the start, not since the previous frame, falls further below
# it with every second. Eight changes seen, timed from the first: the titles
# seen are at most all the frames drawn (polling may miss some), so the
# rate they give is at most the true one, and the median rate shown is
# compared with a quarter of it, room for uneven frames on a busy machine.
rates=()
changes=0
prev=$(xdotool getwindowname "$window")
count_title_change() {
  local title
  title=$(xdotool getwindowname "$window")
  [ "$title" != "$prev" ] || return 1
  prev=$title
  changes=$((changes + 1))
  [ "$changes" -gt 1 ] || t0=$(date +%s%N)
  [[ "$title" =~ ^Tarnel\ \[([0-9]+\.[0-9]{3})\ fps\]$ ]] || fail "title '$title'"
  rates+=("${BASH_REMATCH[1]}")
  [ "$changes" -ge 8 ]
}
wait_until "eight frames" count_title_change
seen_rate=$(awk -v n=$((changes - 1)) -v ns=$(($(date +%s%N) - t0)) 'BEGIN { printf "%.3f", n * 1e9 / ns }')
rate=$(printf '%s\n' "${rates[@]:1}" | sort -g | sed -n 4p)
within "$rate" "$(awk -v r="$seen_rate" 'BEGIN { print r / 4 }')" 1e12 ||
  fail "median frame rate shown $rate fps, while the title changed $seen_rate times a second (${rates[*]})"
step "title '$first' changes, median rate shown $rate fps, title changes seen $seen_rate a second"

if [ -n "$keep_shot" ]; then
  # For the picture in the documentation: the start preset's pattern once it
  # has grown (some seeds fade out instead; then the last try is kept).
  for _ in 1 2 3 4 5 6 7 8; do
    let_frames_pass
    screenshot
    [ "$(stat distinct)" -lt 8000 ] || break
  done
  convert "$work/shot$shot.ppm" -resize 960x540 "$keep_shot"
  step "screenshot $keep_shot: $stats"
fi

xdotool windowfocus --sync "$window"

# P held: the fields are reseeded every frame.
xdotool keydown p
wait_until "the reseeded picture while P is held" looks_reseeded
step "P held reseeds: $stats"
xdotool keyup p

# Released, the start preset Q evolves the fresh noise: not towards X's state.
let_frames_pass
screenshot
if looks_like_x_once; then fail "without a preset key the picture is X-like: $stats"; fi
step "released, Q evolves: $stats"

# P and X held: P comes later in the polling order and wins.
xdotool keydown p
wait_until "the reseeded picture" looks_reseeded
xdotool keydown x
let_frames_pass
looks_reseeded || fail "X overrode a held P: $stats"
step "P and X held: P wins"
# P released, X still held: the evolution from the fresh noise becomes X's.
xdotool keyup p
wait_until "preset X's picture while X is held" looks_like_x_or_reseed
xdotool keyup x
step "X held changes the evolution: $stats"

# P once more reseeds, and the preset in force (X) carries on from the noise.
xdotool keydown p
wait_until "the reseeded picture" looks_reseeded
xdotool keyup p
wait_until "preset X to carry on after the reseed" looks_like_x_or_reseed
step "P reseeds and X carries on: $stats"

# Escape ends the process with code 0.
start=$(date +%s.%N)
xdotool key Escape
wait_exit
took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
[ "$toy_status" -eq 0 ] || fail "exit code $toy_status after Escape"
step "Escape: exit code 0 after ${took} s"

# ---- second run: SIGTERM is a close request, not a kill.
start_toy
kill -TERM "$toy_pid"
wait_exit
[ "$toy_status" -eq 0 ] || fail "exit code $toy_status after SIGTERM"
step "SIGTERM: exit code 0"

echo "PASS"
