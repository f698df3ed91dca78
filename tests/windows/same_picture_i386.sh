#!/usr/bin/env bash
# The 32-bit x86 arithmetic, run: tarnel-render's sources, compiled with the
# 32-bit Windows build's own options by the host's g++ -m32 (the same GCC as
# mingw-w64's), write surfaces and fields byte for byte equal to the 64-bit
# Linux tarnel-render's. Where the kernel runs no 32-bit code, qemu-i386 runs
# it (its SSE2 is exact IEEE). This stands in for running the 32-bit .exe
# where 32-bit Wine cannot start; where it can, same_picture.sh runs the .exe.
#   same_picture_i386.sh WORK_DIR LINUX_RENDER "COMPILE OPTIONS" SOURCE...
# Exit 77 (skipped) with no way to build or run 32-bit x86 code here.
set -euo pipefail
work=$1 native=$2 options=$3
shift 3
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/windows/same_outputs.sh"
[ -x "$native" ] || { echo "FAIL: no Linux tarnel-render at $native"; exit 1; }

out="$work/i386"
rm -rf "$out"
mkdir -p "$out"
probe="$out/probe.cpp"
echo 'int main() { return 0; }' >"$probe"
if ! g++ -m32 -static "$probe" -o "$out/probe" 2>"$out/probe.log"; then
  echo "SKIP: g++ cannot build 32-bit x86 programs here (g++-multilib):"; cat "$out/probe.log"
  exit 77
fi
run=()
if ! "$out/probe" 2>/dev/null; then
  if ! command -v qemu-i386 >/dev/null; then
    echo "SKIP: this kernel runs no 32-bit code and there is no qemu-i386 (qemu-user)"
    exit 77
  fi
  run=(qemu-i386)
fi

# Two compilers at a time; the options are spliced in as separate words.
printf '%s\n' "$@" | sort -u | xargs -P 2 -I{} sh -c \
  'g++ -m32 -std=c++17 '"$options"' -I"$1" -c "$1/$2" -o "$3/$(echo "$2" | tr / _).o"' \
  _ "$root" {} "$out"
g++ -m32 -static "$out"/*.o -o "$out/tarnel-render"
echo "built 32-bit tarnel-render with: $options${run:+ (run by ${run[*]})}"

cd "$out"
failures=0
# Fewer frames than same_picture.sh: emulated, 32-bit code runs some ten
# times slower. The schedules still cover every preset letter and P.
cases=(
  "7|1|-"
  "4294967295|200|10:X,11:C,100:P,101:W"
  "99|260|0:Q,15:W,30:E,45:R,60:T,75:Y,90:A,105:S,120:D,135:F,150:G,165:H,180:Z,195:X,210:C,225:V,240:B,250:P"
)
for c in "${cases[@]}"; do same_outputs "$native" "$c" "${run[@]}" ./tarnel-render; done
echo "$failures failed"
[ "$failures" -eq 0 ]
