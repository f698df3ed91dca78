#!/usr/bin/env bash
# Sets up, builds and runs the toy.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc 2>/dev/null || echo 2)"
exec build/default/tools/tarnel-render --frames 3000 --png tarnel.png --scale 2 "$@"
