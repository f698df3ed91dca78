#!/usr/bin/env bash
# Started with no display at all, the toy reports that it could not create its
# window, on stderr since no message box can be shown, and exits with code 0.
# usage: no_display.sh TARNEL
set -uo pipefail
err=$(mktemp)
trap 'rm -f "$err"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 60 "$1" >/dev/null 2>"$err"
status=$?
cat "$err"
[ "$status" -eq 0 ] || { echo "FAIL: exit code $status" >&2; exit 1; }
grep -qx "Error: Couldn't create window!" "$err" || { echo "FAIL: no report on stderr" >&2; exit 1; }
echo PASS
