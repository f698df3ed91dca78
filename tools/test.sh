#!/usr/bin/env bash
# Sets up, builds and runs every test: the release build, then the same suite
# under AddressSanitizer + UndefinedBehaviorSanitizer. Exits non-zero on the
# first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh --windows

jobs=$(nproc 2>/dev/null || echo 2)

echo "== release build"
cmake --preset default
cmake --build --preset default -j "$jobs"

echo "== release tests"
ctest --preset default -j "$jobs"

echo "== sanitizer build"
cmake --preset asan
cmake --build --preset asan -j "$jobs"

echo "== sanitizer tests"
ctest --preset asan -j "$jobs"

# The soak (robust.soak_60s) and the display-failure tests run in both
# suites above; the fuzzer needs its own clang build.
echo "== fuzz the renderer's command line (60 s)"
tools/fuzz/run.sh 60

echo "== all tests passed"
