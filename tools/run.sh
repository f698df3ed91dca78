#!/usr/bin/env bash
# Sets up, builds and starts the toy: tarnel, covering the screen.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tarnel -j "$(nproc 2>/dev/null || echo 2)"
# Full screen until Escape. Needs a display (X11 or Wayland); without one it
# says "Couldn't create window!" and exits.
exec build/default/shell/tarnel
