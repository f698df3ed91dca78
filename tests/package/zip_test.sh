#!/usr/bin/env bash
# Builds the Windows zip with CPack and checks it as a user gets it: its exact
# listing, README.txt and LICENSE.txt with Windows line ends, stripped
# programs of the build's size, and (where this machine's Wine runs that
# size) the zip's own tarnel-render.exe --version under Wine.
#   zip_test.sh BUILD_DIR VERSION BITS(32|64) HAVE_SCR(0|1) OBJDUMP
set -uo pipefail
build=$(cd "$1" && pwd) version=$2 bits=$3 have_scr=$4 objdump=$5
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$here/lib.sh"
source "$root/tests/windows/wine_env.sh"
failures=0
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ "$bits" = 32 ]; then suffix=win32 format=pei-i386; else suffix=win64 format=pei-x86-64; fi
name="tarnel-$version-$suffix"
cpack_into "$build" ZIP "$work"
zip="$work/$name.zip"
if [ ! -f "$zip" ]; then
  echo "FAIL: no $name.zip; CPack made:"; ls "$work"; exit 1
fi
echo "built $name.zip ($(stat -c %s "$zip") bytes):"
unzip -l "$zip" | sed 's/^/  /'

# Everything in one folder named after the zip, nothing else.
expected=("$name/" "$name/LICENSE.txt" "$name/README.txt" "$name/tarnel-render.exe" "$name/tarnel.exe")
[ "$have_scr" = 1 ] && expected+=("$name/tarnel.scr")
listing=$(unzip -Z1 "$zip" | LC_ALL=C sort)
want=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
# Some zip writers list the folder itself, some do not.
if [ "$(grep -vx "$name/" <<<"$listing")" != "$(grep -vx "$name/" <<<"$want")" ]; then
  fail "the zip's files differ from the expected ones:"
  diff <(echo "$want") <(echo "$listing") | sed 's/^/    /'
fi

unzip -q "$zip" -d "$work/x"
dir="$work/x/$name"

# Notepad-friendly text: every line ends in CRLF.
for text in README.txt LICENSE.txt; do
  [ -f "$dir/$text" ] || continue
  lines=$(wc -l <"$dir/$text")
  crlf=$(grep -c $'\r$' "$dir/$text")
  [ "$lines" -gt 0 ] && [ "$crlf" -eq "$lines" ] || fail "$text: $crlf of $lines lines end in CRLF"
done
if [ -f "$dir/LICENSE.txt" ]; then
  cmp -s <(tr -d '\r' <"$dir/LICENSE.txt") "$root/LICENSE" || fail "LICENSE.txt is not LICENSE"
fi
if [ -f "$dir/README.txt" ]; then
  readme=$(tr -d '\r' <"$dir/README.txt")
  grep -q "^Tarnel $version for Windows" <<<"$readme" || fail "README.txt does not name version $version"
  grep -q 'right-click tarnel.scr and choose Install' <<<"$readme" ||
    fail "README.txt does not say how to install the screensaver"
  grep -q 'LICENSE.txt' <<<"$readme" || fail "README.txt does not name the licence"
  # It describes this build: no PNG, no clips.
  grep -qE -- '--(png|video|scale|size|every|fps)\b' <<<"$readme" &&
    fail "README.txt names options this build does not have: $(grep -E -- '--(png|video)' <<<"$readme")"
  grep -q -- '--surface' <<<"$readme" || fail "README.txt does not describe --surface"
fi

# Programs of this build's size, stripped of their symbols.
programs=(tarnel.exe tarnel-render.exe)
[ "$have_scr" = 1 ] && programs+=(tarnel.scr)
for exe in "${programs[@]}"; do
  [ -f "$dir/$exe" ] || continue
  "$objdump" -f "$dir/$exe" | grep -q "file format $format\$" ||
    fail "$exe is not $format: $("$objdump" -f "$dir/$exe" | grep 'file format')"
  "$objdump" -t "$dir/$exe" | grep -q '^\[' && fail "$exe is not stripped"
done

# The zip's own tarnel-render, run as a user would run it.
wine_setup "$build" "$bits"
if reason=$(wine_can_run); then
  wine_ensure_prefix
  out=$(cd "$dir" && "$WINE" ./tarnel-render.exe --version 2>"$work/wine.err")
  rc=$?
  out=${out%$'\r'}
  [ "$rc" -eq 0 ] || { fail "tarnel-render.exe --version exit code $rc"; cat "$work/wine.err"; }
  [ "$out" = "tarnel-render $version" ] || fail "tarnel-render.exe --version says '$out'"
  echo "under Wine: $out"
  wine_wait_idle
else
  echo "not run under Wine: $reason"
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
