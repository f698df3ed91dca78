#!/usr/bin/env bash
# With no display, the window cannot be created: the toy shows its "Error"
# box, "Couldn't create window!", system-modal with the warning icon (which
# Wine, having nowhere to show it, returns at once), then exits with code 0.
# Wine's relay trace shows the calls the program made.
#   no_display.sh TARNEL_EXE BITS BUILD_DIR
# Exit 77 (skipped) where this machine cannot run that size of Wine.
set -euo pipefail
exe=$1 bits=$2 build=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
wine_test_begin "$build" "$bits"

work=$(mktemp -d)
cleanup() { wine_wait_idle 20; rm -rf "$work"; }
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rc=0
env -u DISPLAY -u WAYLAND_DISPLAY WINEDEBUG=-all,err+winediag,+relay \
  timeout "$(scaled 300)" "$WINE" "$exe" >"$work/out" 2>"$work/trace" || rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc, expected 0"

calls=$(grep -E 'Call user32\.(RegisterClassExA|CreateWindowExA|MessageBoxA)\(|Ret  user32\.CreateWindowExA\(' "$work/trace" |
        sed -E 's/^[0-9a-f]+://; s/ ret=[0-9a-f]+$//')
echo "$calls"
grep -q 'Ret  user32.CreateWindowExA() retval=0*$' <<<"$calls" || fail "CreateWindowExA did not fail"
# MB_ICONWARNING | MB_SYSTEMMODAL = 0x1030.
grep -qE "Call user32.MessageBoxA\(0+,[0-9a-f]+ \"Couldn't create window!\",[0-9a-f]+ \"Error\",0*1030\)" <<<"$calls" ||
  fail "no \"Couldn't create window!\" box titled \"Error\" with MB_ICONWARNING | MB_SYSTEMMODAL"
grep -q 'err:winediag' "$work/trace" || fail "Wine did not say why there is no window"
[ ! -s "$work/out" ] || fail "a GUI program wrote to standard output: $(head -c 200 "$work/out")"
echo "$failures failed"
[ "$failures" -eq 0 ]
