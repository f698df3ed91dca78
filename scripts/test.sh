#!/usr/bin/env bash
# Sets up, builds and runs every test: the release build, then the same suite
# under AddressSanitizer + UndefinedBehaviorSanitizer, then the Windows
# programs under Wine. Exits non-zero on the first failure, or when the tests
# changed this machine's installed packages.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --windows --web

# The tests never install, remove or change a package of this machine (the
# packages' own tests install them into a Debian of their own): its list of
# packages after the suite must be the one before. Ours (tarnel,
# tarnel-render) must be exactly as they were, installed or not; any other
# change is shown, since another job on the machine (another checkout's
# install-deps.sh) may have made it meanwhile.
host_packages() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}:${Architecture} ${Version}\n' | sort; }
packages_before=$(host_packages)
packages_unchanged() {
  local diff
  diff=$(diff <(echo "$packages_before") <(host_packages)) && return 0
  if grep -qE '^[<>] \S+ +tarnel(-render)?:' <<<"$diff"; then
    echo "FAIL: the tests changed this machine's Tarnel packages:" >&2
    echo "$diff" >&2
    return 1
  fi
  echo "note: this machine's packages changed while the tests ran (not ours; another job?):"
  echo "$diff"
}

jobs=$(nproc 2>/dev/null || echo 2)
# The cross builds' tests compare with the release build's tarnel-render,
# built and tested first.
native_render=-DTARNEL_NATIVE_RENDER=$PWD/build/default/render_cli/tarnel-render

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

# The page: built with Emscripten, its kernels checked in node, the page itself
# in Chromium against the release build's tarnel-render.
echo "== web page"
cmake --preset web "$native_render"
cmake --build --preset web -j "$jobs"
ctest --preset web

# The Windows programs: cross-built 32-bit (the one users get) and 64-bit.
# The 32-bit Wine runs through run-i386.sh: emulated by qemu-i386 where the
# kernel runs no 32-bit code (several times slower), directly elsewhere.
echo "== windows builds"
cmake --preset windows "$native_render"
cmake --build --preset windows -j "$jobs"
cmake --preset windows-x64 "$native_render"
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

packages_unchanged
echo "== all tests passed; this machine's packages are as they were"
