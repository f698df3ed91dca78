#!/usr/bin/env bash
# Started with no display at all, the toy reports that it could not create its
# window, on stderr since no message box can be shown, and exits with code 0.
# Its report is the only line: nothing of the libraries' own, whatever state
# XDG_RUNTIME_DIR is in (a fresh system without a desktop has none, and
# libwayland complains of that on stderr when asked to look for a compositor).
# usage: no_display.sh TARNEL
set -uo pipefail
tarnel=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
failures=0

# what | XDG_RUNTIME_DIR ("-": unset) | arguments
cases=(
  "no XDG_RUNTIME_DIR|-|"
  "no XDG_RUNTIME_DIR, tarnel --help|-|--help"
  "an empty XDG_RUNTIME_DIR||"
  "a relative XDG_RUNTIME_DIR|run/user|"
  "a runtime folder without a compositor|$work/runtime|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r what runtime args <<<"$entry"
  environment=(env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u SDL_VIDEODRIVER
               -u XDG_SESSION_TYPE)
  if [ "$runtime" = - ]; then
    environment+=(-u XDG_RUNTIME_DIR)
  else
    environment+=(XDG_RUNTIME_DIR="$runtime")
  fi
  # shellcheck disable=SC2086
  "${environment[@]}" timeout 60 "$tarnel" $args >"$work/out" 2>"$work/err"
  status=$?
  said=$(cat "$work/err")
  echo "$what: exit code $status, stderr: $said"
  if [ "$status" -ne 0 ]; then
    echo "FAIL: $what: exit code $status" >&2
    failures=$((failures + 1))
  fi
  if [ "$said" != "Error: Couldn't create window!" ]; then
    echo "FAIL: $what: stderr is not the toy's one line" >&2
    failures=$((failures + 1))
  fi
  if [ -s "$work/out" ]; then
    echo "FAIL: $what: wrote to stdout" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo PASS
