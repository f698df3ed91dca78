#!/usr/bin/env bash
# The last step of a run, all or nothing: when the final flush, sync or close
# of any output fails (as a disk's write-back error does), the run exits 1 with
# one line and every target keeps its old content, whichever output failed;
# and a temporary is synced before any target is replaced by a rename, so a
# crash cannot leave an empty file in a target's place. The failures are made
# by a preloaded shim (fault_shim.cpp); the run is the real tarnel-render.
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

# Without a fault: every temporary is synced before the first rename.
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
awk '$1 == "rename" { renaming = 1; if (!($2 in synced)) bad = bad " " $2 }
     $1 == "fsync" { if (renaming) late = late " " $2; synced[$2] = 1 }
     END { if (bad != "") print "renamed before being synced:" bad
           if (late != "") print "synced after a target was replaced:" late }' "$work/trace" \
  >"$work/order"
[ -s "$work/order" ] && fail "traced run: $(cat "$work/order")"

echo "$cases cases, $failures failures"
[ "$failures" -eq 0 ]
