#!/usr/bin/env bash
# The last step of a run, all or nothing: when the final flush, sync or close
# of any output fails (as a disk's write-back error does), the run exits 1 with
# one line and every target keeps its old content, whichever output failed;
# when a rename fails half way through the outputs, the targets already
# replaced get their old files back (the same files: other links to them see
# no change) and a target that did not exist is gone again, with or without
# hard links on the file system; a temporary is synced before any target is
# replaced by a rename, so a crash cannot leave an empty file in a target's
# place, and the folder is synced after. The failures are made by a preloaded
# shim (fault_shim.cpp); the run is the real tarnel-render.
#   render_commit_test.sh PATH/TO/tarnel-render PATH/TO/fault_shim.so
set -u
render=$(realpath "$1")
shim=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-commit.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
cases=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

"$render" --seed 5 --frames 3 --surface "$work/ref.surface" --fields "$work/ref.fields" ||
  { echo "FAIL: the reference run failed" >&2; exit 1; }

# Two outputs, so that one can fail after the other is complete.
for fault in fflush:1 fflush:2 fsync:1 fsync:2 fclose:1 fclose:2; do
  cases=$((cases + 1))
  dir="$work/case$cases"
  mkdir "$dir"
  echo old >"$dir/a.bin"
  echo old >"$dir/b.bin"
  (cd "$dir" && TARNEL_FAIL=$fault LD_PRELOAD=$shim \
     "$render" --seed 5 --frames 3 --surface a.bin --fields b.bin >/dev/null 2>"$work/err")
  rc=$?
  [ "$rc" -eq 1 ] || fail "$fault: exit status $rc, expected 1"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$fault: stderr is not one line: $(cat "$work/err")"
  grep -q "Input/output error" "$work/err" || fail "$fault: message '$(cat "$work/err")'"
  for f in a.bin b.bin; do
    [ "$(cat "$dir/$f")" = old ] || fail "$fault: $f was replaced by a run that failed"
  done
  [ "$(ls -A "$dir" | tr '\n' ' ')" = "a.bin b.bin " ] ||
    fail "$fault: left behind: $(ls -A "$dir" | tr '\n' ' ')"
done

# A rename that fails half way: a.bin (old) and c.png (old) with b.bin (new)
# between them; the 2nd or the 3rd rename fails. Hard links (the old files are
# kept as second names) or none (they step aside and come back).
for links in yes no; do
  for fault in renameat:2 renameat:3; do
    cases=$((cases + 1))
    dir="$work/case$cases"
    mkdir "$dir" "$dir/keep"
    echo old-a >"$dir/a.bin"
    echo old-c >"$dir/c.png"
    ln "$dir/a.bin" "$dir/keep/a.link"
    inodes=$(stat -c %i "$dir/a.bin" "$dir/c.png" | tr '\n' ' ')
    no_links=""
    [ "$links" = no ] && no_links=1
    (cd "$dir" && TARNEL_FAIL=$fault TARNEL_NO_LINKS=$no_links LD_PRELOAD=$shim \
       "$render" --seed 5 --frames 3 --surface a.bin --fields b.bin --png c.png 2>"$work/err")
    rc=$?
    what="$fault, hard links: $links"
    failing=b.bin
    [ "$fault" = renameat:3 ] && failing=c.png
    [ "$rc" -eq 1 ] || fail "$what: exit status $rc, expected 1"
    [ "$(cat "$work/err")" = "tarnel-render: cannot write '$failing': Input/output error" ] ||
      fail "$what: message '$(cat "$work/err")'"
    [ "$(cat "$dir/a.bin")" = old-a ] && [ "$(cat "$dir/c.png")" = old-c ] ||
      fail "$what: a.bin holds '$(head -c 20 "$dir/a.bin" | cat -v)', c.png '$(head -c 20 "$dir/c.png" | cat -v)'"
    [ "$(stat -c %i "$dir/a.bin" "$dir/c.png" | tr '\n' ' ')" = "$inodes" ] ||
      fail "$what: the old files are not back in place, only copies"
    [ "$(cat "$dir/keep/a.link")" = old-a ] || fail "$what: another link to a.bin changed"
    [ ! -e "$dir/b.bin" ] || fail "$what: b.bin, new, is still there"
    [ "$(ls -A "$dir" | tr '\n' ' ')" = "a.bin c.png keep " ] ||
      fail "$what: left behind: $(ls -A "$dir" | tr '\n' ' ')"
  done
done

# Without hard links and without a fault: every target replaced, nothing
# left beside them.
cases=$((cases + 1))
dir="$work/case$cases"
mkdir "$dir"
echo old >"$dir/a.bin"
(cd "$dir" && TARNEL_NO_LINKS=1 LD_PRELOAD=$shim \
   "$render" --seed 5 --frames 3 --surface a.bin --fields b.bin 2>"$work/err")
rc=$?
[ "$rc" -eq 0 ] || fail "without hard links: exit status $rc: $(cat "$work/err")"
cmp -s "$dir/a.bin" "$work/ref.surface" && cmp -s "$dir/b.bin" "$work/ref.fields" ||
  fail "without hard links: the targets have the wrong bytes"
[ "$(ls -A "$dir" | tr '\n' ' ')" = "a.bin b.bin " ] ||
  fail "without hard links: left behind: $(ls -A "$dir" | tr '\n' ' ')"

# Without a fault: every temporary is synced before the first rename, and
# the folder after the last.
cases=$((cases + 1))
dir="$work/case$cases"
mkdir "$dir"
echo old >"$dir/a.bin"
(cd "$dir" && TARNEL_TRACE=$work/trace LD_PRELOAD=$shim \
   "$render" --seed 5 --frames 3 --surface a.bin --fields b.bin --png c.png 2>"$work/err")
rc=$?
[ "$rc" -eq 0 ] || fail "traced run: exit status $rc: $(cat "$work/err")"
cmp -s "$dir/a.bin" "$work/ref.surface" || fail "traced run: a.bin has the wrong bytes"
cmp -s "$dir/b.bin" "$work/ref.fields" || fail "traced run: b.bin has the wrong bytes"
renamed=$(grep -c '^rename ' "$work/trace")
[ "$renamed" -eq 3 ] || fail "traced run: $renamed renames, expected 3: $(cat "$work/trace")"
awk -v folder="case$cases" '
     $1 == "rename" { renaming = 1; folderSynced = 0; if (!($2 in synced)) bad = bad " " $2 }
     $1 == "fsync" && $2 ~ /^\.tarnel-/ { if (renaming) late = late " " $2; synced[$2] = 1 }
     $1 == "fsync" && $2 == folder && renaming { folderSynced = 1 }
     END { if (bad != "") print "renamed before being synced:" bad
           if (late != "") print "synced after a target was replaced:" late
           if (!folderSynced) print "the folder was not synced after the last rename" }' \
  "$work/trace" >"$work/order"
[ -s "$work/order" ] && fail "traced run: $(cat "$work/order")"

echo "$cases cases, $failures failures"
[ "$failures" -eq 0 ]
