#!/usr/bin/env bash
# What the Windows executables are, read from their PE headers, no Wine
# needed: the toy is a GUI program (no console window) and tarnel-render a
# console one; both need no DLL beyond Windows' own (libgcc and the C++
# runtime are linked in); and only the toy reads the real keyboard:
# tarnel-render must not import GetAsyncKeyState, or headless runs would
# depend on the keys someone happens to hold. The screensaver (tarnel.scr) is
# a GUI program whose effect keys come from its autopilot, never the keyboard.
#   executables.sh OBJDUMP TARNEL_EXE RENDER_EXE [TARNEL_SCR]
set -euo pipefail
objdump=$1 toy=$2 render=$3 scr=${4:-}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
system_dlls='^(KERNEL32|USER32|GDI32|WINMM|msvcrt)\.(dll|DLL)$'

check() {
  local exe=$1 subsystem=$2 keyboard=$3 headers dlls
  headers=$("$objdump" -p "$exe")
  grep -qE "^Subsystem[[:space:]]+0*$subsystem[[:space:]]" <<<"$headers" ||
    fail "$(basename "$exe"): $(grep -m1 '^Subsystem' <<<"$headers"), expected subsystem $subsystem"
  dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
  local dll
  for dll in $dlls; do
    [[ "$dll" =~ $system_dlls ]] || fail "$(basename "$exe") needs $dll"
  done
  if grep -qE '[[:space:]]GetAsyncKeyState$' <<<"$headers"; then
    [ "$keyboard" = yes ] || fail "$(basename "$exe") imports GetAsyncKeyState: it would read the real keyboard"
  else
    [ "$keyboard" = no ] || fail "$(basename "$exe") does not import GetAsyncKeyState"
  fi
  echo "$(basename "$exe"): $(grep -m1 '^Subsystem' <<<"$headers" | tr -s ' \t' ' '), DLLs:" $dlls
}

check "$toy" 2 yes     # IMAGE_SUBSYSTEM_WINDOWS_GUI
check "$render" 3 no   # IMAGE_SUBSYSTEM_WINDOWS_CUI
if [ -n "$scr" ]; then check "$scr" 2 no; fi
echo "$failures failed"
[ "$failures" -eq 0 ]
