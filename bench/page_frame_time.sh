#!/usr/bin/env bash
# The time one frame of the live page takes in Chromium, measured inside the
# page while a stroke is being painted: as a phone (390 x 844 CSS pixels at 3
# device pixels, a finger dragged over the picture) with the processor slowed
# 4 times through the DevTools protocol, and as a desktop (1920 x 1080, the
# mouse dragged) at full speed. A figure, not a test: nothing passes or fails.
#
#   bench/page_frame_time.sh [SECONDS [MODULE [INPUT]]]
#     SECONDS  of frames measured per setting after 2 s to settle (default 10)
#     MODULE   simd128 (default) or plain: the module the page loads
#     INPUT    drag (default): a stroke drawn all the while; still: no input
#
# Needs the page built (cmake --preset web && cmake --build --preset web),
# its test packages installed (ctest --preset web -R npm_ci) and the native
# tarnel-render that the test harness checks for (build/default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export NODE_PATH=$root/build/web/tests/web/npm/node_modules
export TARNEL_WEB_DIR=${TARNEL_WEB_DIR:-$root/build/web}
export TARNEL_RENDER=$root/build/default/render_cli/tarnel-render
exec node "$root/bench/page_frame_time.js" "$@"
