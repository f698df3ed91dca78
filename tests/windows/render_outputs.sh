#!/usr/bin/env bash
# The Windows tarnel-render's output files under Wine: the exclusive temporary
# file and its rename into place, failures that leave nothing behind, a rename
# refused half way that puts the first output's old file back, and the PNG
# output this build does not have.
#   render_outputs.sh WINDOWS_RENDER_EXE BITS LINUX_RENDER BUILD_DIR
# Exit 77 (skipped) where this machine cannot run that size of Wine.
set -euo pipefail
exe=$1 bits=$2 native=$3 build=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
if [ ! -x "$native" ]; then
  echo "FAIL: no Linux tarnel-render at $native"; exit 1
fi
wine_test_begin "$build" "$bits"

work=$(mktemp -d)
cleanup() { wine_wait_idle 20; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"
mkdir out
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs the Windows program; sets rc and keeps its stderr in wine.err.
run() {
  rc=0
  "$WINE" "$exe" "$@" 2>wine.err || rc=$?
}
# Nothing in out/ but the names given.
only_files() {
  local listed
  listed=$(cd out && ls -A | sort | tr '\n' ' ')
  [ "$listed" = "$*" ] || fail "out/ holds '$listed', expected '$*'"
}

# A folder that does not exist: exit 1, a message naming the file, no file.
run --seed 1 --frames 2 --surface out/missing/a.surface
[ "$rc" -eq 1 ] || fail "missing folder: exit $rc, expected 1"
grep -q "cannot write 'out/missing/a.surface'" wine.err || fail "missing folder: message '$(cat wine.err)'"
[ ! -e out/missing ] || fail "missing folder: it was created"
only_files ""
echo "ok: a missing folder is refused"

# One impossible output of two: neither appears (each is made before the run).
run --seed 1 --frames 2 --surface out/a.surface --fields out/missing/a.fields
[ "$rc" -eq 1 ] || fail "second output impossible: exit $rc, expected 1"
only_files ""
echo "ok: one impossible output leaves no other behind"

# An existing file is replaced whole, which rename() alone would refuse.
printf 'an older file' >out/b.surface
run --seed 21 --frames 30 --surface out/b.surface
"$native" --seed 21 --frames 30 --surface linux.surface
[ "$rc" -eq 0 ] || fail "replace: exit $rc: $(cat wine.err)"
cmp -s linux.surface out/b.surface || fail "replace: the file is not the new surface"
only_files "b.surface "
echo "ok: an existing file is replaced, no temporary file is left"

# Reserved device names, in any case and with any extension, in any folder,
# are devices: written directly, no file made, no temporary beside them.
run --seed 1 --frames 2 --surface NUL --fields out/nul.fields
[ "$rc" -eq 0 ] || fail "NUL: exit $rc: $(cat wine.err)"
run --seed 1 --frames 2 --surface out/Nul.Surface.bin
[ "$rc" -eq 0 ] || fail "Nul.Surface.bin: exit $rc: $(cat wine.err)"
only_files "b.surface "
# The console needs a terminal: script(1) gives the program one.
(cd out && timeout "$(scaled 120)" script -qec "'$WINE' '$exe' --seed 1 --frames 1 --surface con.txt 2>../wine.err; echo \$? >../con.rc" /dev/null >/dev/null)
[ "$(cat con.rc 2>/dev/null)" = 0 ] || fail "con.txt: exit $(cat con.rc 2>/dev/null): $(cat wine.err)"
only_files "b.surface "
echo "ok: NUL and CON are written directly"

# One file under two spellings (case, "\\", ".."): refused as a bad command line.
for other in 'OUT\B.SURFACE' 'out/../out/b.surface'; do
  run --seed 1 --frames 2 --surface out/b.surface --fields "$other"
  [ "$rc" -eq 2 ] || fail "same file as '$other': exit $rc, expected 2"
  grep -q "same file" wine.err || fail "same file as '$other': message '$(cat wine.err)'"
done
cmp -s linux.surface out/b.surface || fail "same file: b.surface changed"
only_files "b.surface "
echo "ok: one file under two spellings is refused"

# A folder is refused before the run, and left as it was.
mkdir out/folder
run --seed 1 --frames 2 --surface out/folder
[ "$rc" -eq 1 ] || fail "folder: exit $rc, expected 1"
grep -q "cannot write 'out/folder': Is a directory" wine.err || fail "folder: message '$(cat wine.err)'"
[ -z "$(ls -A out/folder)" ] || fail "folder: something was written into it"
rmdir out/folder
only_files "b.surface "
echo "ok: a folder is refused"

# No PNG support in this build: exit 2, a clear message, nothing written.
run --seed 1 --frames 1 --png out/c.png
[ "$rc" -eq 2 ] || fail "png: exit $rc, expected 2"
grep -q -- "--png is not available in this build" wine.err || fail "png: message '$(cat wine.err)'"
only_files "b.surface "
echo "ok: --png is refused with exit 2"

# No clips either (no FFmpeg for mingw-w64): exit 2 before anything runs.
run --seed 1 --frames 4294967295 --video out/d.mp4
[ "$rc" -eq 2 ] || fail "video: exit $rc, expected 2"
grep -q -- "--video is not available in this build" wine.err || fail "video: message '$(cat wine.err)'"
only_files "b.surface "
echo "ok: --video is refused with exit 2"

# A file another program holds open cannot be replaced on Windows. When it
# is the second of two outputs, the first gets its old file back (the same
# file: another link to it sees no change), and no temporary is left. The
# holder is cmd's `pause` with its output on the file, until its input ends.
mkdir out/keep
printf 'old a' >out/a.surface
ln out/a.surface out/keep/a.link
inode=$(stat -c %i out/a.surface)
mkfifo hold
"$WINE" cmd /c 'pause > out\held.fields' <hold >/dev/null 2>&1 &
holder=$!
exec 9>hold
for _ in $(seq 1 600); do [ -e out/held.fields ] && break; sleep 0.1; done
if [ -e out/held.fields ]; then
  before=$failures
  run --seed 1 --frames 2 --surface out/a.surface --fields out/held.fields
  [ "$rc" -eq 1 ] || fail "held open: exit $rc, expected 1"
  grep -q "cannot write 'out/held.fields'" wine.err || fail "held open: message '$(cat wine.err)'"
  printf 'old a' | cmp -s - out/a.surface && [ "$(stat -c %i out/a.surface)" = "$inode" ] ||
    fail "held open: a.surface is not its old file again"
  [ "$(cat out/keep/a.link)" = "old a" ] || fail "held open: another link to a.surface changed"
  only_files "a.surface b.surface held.fields keep "
  [ "$failures" -eq "$before" ] &&
    echo "ok: a target held open: the output replaced before it gets its old file back"
else
  fail "gave up waiting 60 s for cmd to open out/held.fields"
fi
exec 9>&-  # the end of pause's input: cmd lets go of the file
for _ in $(seq 1 300); do kill -0 "$holder" 2>/dev/null || break; sleep 0.1; done
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true

echo "$failures failed"
[ "$failures" -eq 0 ]
