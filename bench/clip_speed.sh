#!/usr/bin/env bash
# Frames per second of tarnel-render's clips, one run per format, and of the
# effect alone over the same frames, so that the cost of stretching and
# encoding shows beside the cost of the picture. Prints a Markdown table:
# wall-clock frames per second, and CPU seconds (user + system, all threads)
# per frame. Figures, not a test: nothing here passes or fails on speed.
#   bench/clip_speed.sh [PATH/TO/tarnel-render] [FRAMES] [WxH]
#   (defaults: build/default/render_cli/tarnel-render, 600, 1920x1080)
set -euo pipefail
render=${1:-build/default/render_cli/tarnel-render}
frames=${2:-600}
size=${3:-1920x1080}
[ -x "$render" ] || { echo "clip_speed.sh: no tarnel-render at '$render'" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-clip-speed.XXXXXX")
trap 'rm -rf "$work"' EXIT

TIMEFORMAT='%R %U %S'
# Prints "wall user sys" in seconds for one run of tarnel-render.
timed() {
  { time "$render" --seed 1 --frames "$frames" --quiet "$@" >/dev/null 2>"$work/err"; } 2>&1 \
    | tail -n 1
}

echo "tarnel-render, $frames frames of seed 1 at $size, $(nproc) cores"
echo
echo "| output | frames/s | CPU ms/frame | file size |"
echo "| --- | ---: | ---: | ---: |"
row() {
  local label=$1 wall=$2 user=$3 sys=$4 bytes=$5
  awk -v l="$label" -v w="$wall" -v u="$user" -v s="$sys" -v n="$frames" -v b="$bytes" \
    'BEGIN { printf "| %s | %.1f | %.2f | %s |\n", l, n / w, 1000 * (u + s) / n, b }'
}
read -r wall user sys < <(timed --surface "$work/s.bin")
row "effect alone (--surface)" "$wall" "$user" "$sys" "-"
for ext in mp4 webm mkv apng; do
  if ! read -r wall user sys < <(timed --video "$work/clip.$ext" --size "$size"); then
    echo "| .$ext | failed: $(cat "$work/err") | | |"
    continue
  fi
  bytes=$(stat -c %s "$work/clip.$ext" 2>/dev/null || echo "?")
  row "--video .$ext" "$wall" "$user" "$sys" "$(awk -v b="$bytes" 'BEGIN { printf "%.1f MB", b / 1e6 }')"
  rm -f "$work/clip.$ext"
done
