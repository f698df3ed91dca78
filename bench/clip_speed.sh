#!/usr/bin/env bash
# Frames per second, peak memory and quality of tarnel-render's clips, one run
# per format, and the effect alone over the same frames, so that the cost of
# stretching and encoding shows beside the cost of the picture. Prints a
# Markdown table: wall-clock frames per second, CPU seconds (user + system,
# all threads) per frame, the process's peak resident memory (GNU time's
# "maximum resident set size", as `/usr/bin/time -v` reports it), the file's
# size, and for the lossy formats the PSNR of the whole clip (R, G and B)
# against the lossless .mkv of the same run, decoded with the matrix they are
# made with. Figures, not a test: nothing here passes or fails.
#   bench/clip_speed.sh [PATH/TO/tarnel-render] [FRAMES] [WxH]
#   (defaults: build/default/render_cli/tarnel-render, 600, 1920x1080)
set -euo pipefail
render=${1:-build/default/render_cli/tarnel-render}
frames=${2:-600}
size=${3:-1920x1080}
[ -x "$render" ] || { echo "clip_speed.sh: no tarnel-render at '$render'" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "clip_speed.sh: needs GNU time (/usr/bin/time)" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "clip_speed.sh: needs ffmpeg" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-clip-speed.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Prints "wall user sys maxrss-KiB" for one run of tarnel-render; fails with it.
timed() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" \
    "$render" --seed 1 --frames "$frames" --quiet "$@" >/dev/null 2>"$work/err" || return 1
  tail -n 1 "$work/time"
}

# PSNR over R, G and B of a lossy clip against the lossless one, whole clip.
psnr() {
  ffmpeg -nostats -i "$1" -i "$2" -lavfi \
    "[0:v]scale=in_color_matrix=bt709:in_range=tv,format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr" \
    -f null - 2>&1 | sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p' | awk '{ printf "%.2f dB", $1 }'
}

echo "tarnel-render, $frames frames of seed 1 at $size, $(nproc) cores"
echo
echo "| output | frames/s | CPU ms/frame | peak memory | file size | PSNR |"
echo "| --- | ---: | ---: | ---: | ---: | ---: |"
row() {
  local label=$1 wall=$2 user=$3 sys=$4 rss=$5 bytes=$6 quality=$7
  awk -v l="$label" -v w="$wall" -v u="$user" -v s="$sys" -v n="$frames" -v r="$rss" \
    -v b="$bytes" -v q="$quality" \
    'BEGIN { printf "| %s | %.1f | %.2f | %.0f MB | %s | %s |\n", l, n / w, 1000 * (u + s) / n,
             r * 1024 / 1e6, b, q }'
}
read -r wall user sys rss < <(timed --surface "$work/s.bin")
row "effect alone (--surface)" "$wall" "$user" "$sys" "$rss" "-" "-"
# The lossless clip first: the lossy ones are measured against it.
for ext in mkv mp4 webm apng; do
  if ! line=$(timed --video "$work/clip.$ext" --size "$size"); then
    echo "| --video .$ext | failed: $(head -c 200 "$work/err") | | | | |"
    continue
  fi
  read -r wall user sys rss <<<"$line"
  bytes=$(stat -c %s "$work/clip.$ext")
  quality=lossless
  if [ "$ext" = mp4 ] || [ "$ext" = webm ]; then
    quality=-
    [ -f "$work/clip.mkv" ] && quality=$(psnr "$work/clip.$ext" "$work/clip.mkv")
    rm -f "$work/clip.$ext"
  fi
  row "--video .$ext" "$wall" "$user" "$sys" "$rss" \
    "$(awk -v b="$bytes" 'BEGIN { printf "%.1f MB", b / 1e6 }')" "$quality"
done
