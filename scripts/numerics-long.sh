#!/usr/bin/env bash
# The full-length numerics runs that CI shortens: every preset, and three
# random key/reset schedules, for 100 000 frames each (or FRAMES), every
# frame's surface checked against the colour, blend and glow rules at
# intervals. Run it in the sanitizer build to hunt undefined behaviour too.
#   scripts/numerics-long.sh [BUILD_DIR] [FRAMES]    (default build/default 100000)
# About 10 minutes in the release build on two cores, several times that
# under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
frames=${2:-100000}
if [ ! -d "$build" ]; then
  echo "numerics-long.sh: no build in '$build' (cmake --preset default && cmake --build --preset default)" >&2
  exit 2
fi
cmake --build "$build" --target robust_numerics_test
export TARNEL_NUMERICS_FRAMES=$frames
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" -R 'PresetRun|RandomSchedule' -j "$(nproc 2>/dev/null || echo 2)" \
  --timeout 0 --output-on-failure -V | grep -E '(preset|schedule) .*frames|Passed|Failed|tests passed|FAIL'
