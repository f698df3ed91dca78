#!/usr/bin/env bash
# Frame time of the page in Chromium with the SIMD and the plain module.
#   tests/web/frame_time.sh [FRAMES [RUNS [PARAMETERS]]]
# PARAMETERS: more of the link's, e.g. map=0,0.05,0.03,0.07 for the map.
# Needs the page built (cmake --preset web && cmake --build --preset web) and
# its test packages installed (ctest --preset web -R npm_ci), and the native
# tarnel-render that the harness checks for (build/default).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export NODE_PATH=$root/build/web/tests/web/npm/node_modules
export TARNEL_WEB_DIR=$root/build/web
export TARNEL_RENDER=${TARNEL_RENDER:-$root/build/default/render_cli/tarnel-render}
exec node "$root/tests/web/frame_time.js" "$@"
