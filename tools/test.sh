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

echo "== all tests passed"
