#!/usr/bin/env bash
# Sets up, builds and starts the toy: tarnel, covering the screen. Also builds
# tarnel-render (build/default/render_cli/tarnel-render), the effect without a window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tarnel tarnel-render -j "$(nproc 2>/dev/null || echo 2)"
# Full screen until Escape. Needs a display (X11 or Wayland) it can show
# pictures on; without one it says "Couldn't create window!" and exits.
exec build/default/toy/tarnel
