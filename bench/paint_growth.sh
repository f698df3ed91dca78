#!/usr/bin/env bash
# Whether a painted disc starts a pattern under each preset: the whole grid
# erased in frame 0 (U = 1, V = 0, where nothing grows), a disc painted at
# its centre in the same frame, the preset held in it, then the run. Prints,
# per preset, the cells whose V is above 0.1 at the end, against the disc's
# own cells.
#   bench/paint_growth.sh PATH/TO/tarnel-render [RADIUS [FRAMES]]   (default 8, 3000)
set -euo pipefail
render=$1
radius=${2:-8}
frames=${3:-3000}
# Two strokes of radius 64 across the grid, in frame 0 (z: the same frame),
# erase every cell; the disc comes after them, as written.
erase="0:e64.0.64.zx255y0,0:e64.0.192.zx255y0"
disc=$("$render" --seed 1 --frames 1 --keys "0:Q,$erase,0:p$radius.128.128" --fields - --quiet |
         tail -c 262144 | od -An -tf4 -w4 -v | awk '$1 > 0.1 { n++ } END { print n + 0 }')
echo "radius $radius, $frames frames: the disc holds $disc cells with V > 0.1 after frame 0"
for preset in Q W E R T Y A S D F G H Z X C V B; do
  "$render" --seed 1 --frames "$frames" --keys "0:$preset,$erase,0:p$radius.128.128" --fields - --quiet |
    tail -c 262144 | od -An -tf4 -w4 -v |
    awk -v p="$preset" -v disc="$disc" '
      $1 > 0.1 { n++ }
      END { verdict = (n > 4 * disc) ? "grows" : (n == 0) ? "dies out" : "stays"
            printf "%s %6d cells with V > 0.1: %s\n", p, n, verdict }'
done
