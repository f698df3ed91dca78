#!/usr/bin/env bash
# Includes run downward only: a program's folder may use the layers, never
# another program's files, and a layer never reaches up into a program or a
# higher layer. The one include allowed upward is the colour and glow passes
# reading the effect's state (render/ -> effect/effect.h). The build enforces
# the same (tests/layout/CMakeLists.txt); this says it in words, for every
# file at once.
#   includes_test.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 2

# Height of each folder: a file may include its own folder and lower ones.
declare -A height=(
  [common]=0 [platform]=1 [render]=2 [effect]=3 [replay]=4 [shell]=4
  [toy]=5 [saver]=5 [web]=5 [render_cli]=5
)
allowed_up() { [ "$1" = render ] && [ "$2" = effect/effect.h ]; }

failures=0
checked=0
while IFS= read -r line; do
  file=${line%%:*}
  target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${line#*:}")
  from=${file%%/*}
  to=${target%%/*}
  # A path through ".." would pass by the include directories the build
  # gives each layer.
  if [[ "$target" == ../* || "$target" == */../* ]]; then
    echo "FAIL: $file includes $target (a path through ..)"
    failures=$((failures + 1))
    continue
  fi
  [ -n "${height[$to]:-}" ] || continue  # a header of the build tree or a library
  checked=$((checked + 1))
  [ "$from" = "$to" ] && continue
  if allowed_up "$from" "$target"; then continue; fi
  if [ "${height[$from]}" -le "${height[$to]}" ]; then
    echo "FAIL: $file includes $target ($from/ may not use $to/)"
    failures=$((failures + 1))
  fi
done < <(grep -rn --include='*.cpp' --include='*.h' -H '^#include "' \
           common platform render effect replay shell toy saver web render_cli |
         sed -E 's/^([^:]+):[0-9]+:/\1:/')

echo "$checked includes checked, $failures going the wrong way"
[ "$checked" -gt 0 ] && [ "$failures" -eq 0 ]
