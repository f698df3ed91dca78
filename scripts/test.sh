#!/usr/bin/env bash
# Sets up, builds and runs every test: the release build, then the same suite
# under AddressSanitizer + UndefinedBehaviorSanitizer, then the Windows
# programs under Wine. Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --windows --web

jobs=$(nproc 2>/dev/null || echo 2)

echo "== release build"
cmake --preset default
cmake --build --preset default -j "$jobs"

echo "== release tests"
ctest --preset default -j "$jobs"

# Installs the .deb into this machine and removes it again (also on failure).
echo "== debian package: dpkg -i, use from PATH, dpkg -r"
tests/package/dpkg_install.sh build/default

echo "== sanitizer build"
cmake --preset asan
cmake --build --preset asan -j "$jobs"

echo "== sanitizer tests"
ctest --preset asan -j "$jobs"

# The page: built with Emscripten, its kernels checked in node, the page itself
# in Chromium against the release build's tarnel-render.
echo "== web page"
cmake --preset web
cmake --build --preset web -j "$jobs"
ctest --preset web

# The Windows programs: cross-built 32-bit (the one users get) and 64-bit.
# The 32-bit Wine runs through run-i386.sh: emulated by qemu-i386 where the
# kernel runs no 32-bit code (several times slower), directly elsewhere.
echo "== windows builds"
cmake --preset windows
cmake --build --preset windows -j "$jobs"
cmake --preset windows-x64
cmake --build --preset windows-x64 -j "$jobs"

echo "== wine: first start in fresh prefixes"
scripts/run-i386.sh --check || true
time scripts/run-i386.sh --unavailable-status 0 tests/windows/wine_prefix.sh build/windows 32
time tests/windows/wine_prefix.sh build/windows-x64 64

echo "== windows tests under wine"
ctest --preset windows
ctest --preset windows-x64

# The soak (robust.soak_60s) and the display-failure tests run in both
# suites above; the fuzzer needs its own clang build.
echo "== fuzz the renderer's command line (60 s)"
scripts/fuzz.sh 60

echo "== all tests passed"
