#!/usr/bin/env bash
# The Windows tarnel-render, run under Wine, writes surfaces and fields byte
# for byte equal to the Linux one's for the same seed, frame count and key
# schedule: the two builds compute the same picture.
#   same_picture.sh WINDOWS_RENDER_EXE BITS LINUX_RENDER BUILD_DIR
# Exit 77 (skipped) where this machine cannot run that size of Wine.
set -euo pipefail
exe=$1 bits=$2 native=$3 build=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
source "$here/same_outputs.sh"
if [ ! -x "$native" ]; then
  echo "FAIL: no Linux tarnel-render at $native (configure with -DTARNEL_NATIVE_RENDER=<one>," \
       "or leave that empty and let the test native_render.build make it)"
  exit 1
fi
wine_test_begin "$build" "$bits"

work=$(mktemp -d)
cleanup() { wine_wait_idle 20; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"

# seed | frames | key schedule ("-" for none). Frame 0 is start-up only; the
# schedules cover every preset letter, P alone and with letters, and keys
# held over several frames.
cases=(
  "1|0|-"
  "7|1|-"
  "12345|120|0:P,20:A,60:AZ,61:AZ,62:AZ,119:Q"
  "4294967295|400|10:X,11:C,200:P,201:W"
  "99|520|0:Q,30:W,60:E,90:R,120:T,150:Y,180:A,210:S,240:D,270:F,300:G,330:H,360:Z,390:X,420:C,450:V,480:B,500:P"
  # Strokes: paint and erase, edges crossed, a stroke in the frame of a P.
  "31|120|0:P,20-59:A,10:p8.128.128.Y5ZZZY20,15:e12.250.3.x9y-7Y6,30:p3.0.0,45:P,45:p20.60.60.zfzfzf,80:e64.0.0.x255y255"
)

failures=0
for c in "${cases[@]}"; do same_outputs "$native" "$c" "$WINE" "$exe"; done

# Binary data on standard output: the C runtime must not turn \n into \r\n.
"$native" --seed 3 --frames 60 --surface linux.surface
"$WINE" "$exe" --seed 3 --frames 60 --surface - >win.surface 2>wine.err || true
if cmp -s linux.surface win.surface; then
  echo "ok: --surface - (standard output)"
else
  echo "FAIL: the surface written to standard output differs"; cat wine.err
  cmp linux.surface win.surface || true
  failures=$((failures + 1))
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
