#!/usr/bin/env bash
# The real tarnel-render writing clips that go wrong: interrupted by a signal
# in the middle, a folder that is not there, a file system that refuses the
# bytes halfway. Each must leave no clip and no temporary file (an older clip
# stays as it was), print one "tarnel-render:" line and exit with 1, or with
# 128 + the signal. Also clips into a pipe, which cannot seek, and the
# progress line: shown on a terminal, never elsewhere, silenced by --quiet,
# wiped before the message of a signal that stops the run.
#   clip_failures_test.sh PATH/TO/tarnel-render
set -u
render=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-clip-fail.XXXXXX")
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
cases=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

new_dir() {
  cases=$((cases + 1))
  dir="$work/case$cases"
  mkdir "$dir"
}

check_one_line() {
  local what=$1
  if [ "$(wc -l <"$work/err")" -ne 1 ] || ! grep -q '^tarnel-render: ' "$work/err"; then
    fail "$what: stderr is not one 'tarnel-render:' line:"
    sed 's/^/    | /' "$work/err" >&2
  fi
}

# $2: what the folder must hold afterwards (ls -A, space-separated).
check_folder() {
  local what=$1 expected=$2 now
  now=$(ls -A "$dir" | tr '\n' ' ')
  [ "$now" = "$expected" ] || fail "$what: folder holds '$now', expected '$expected'"
}

# --- Signals in the middle of a clip --------------------------------------
# The run is far too long to end by itself; the signal comes once the clip's
# temporary file holds data, i.e. while frames are being encoded. Background
# jobs of a script ignore SIGINT unless told otherwise, hence env.
interrupted() {
  local sig=$1 code=$2 ext=$3
  local what="$sig during a .$ext clip"
  new_dir
  echo old >"$dir/clip.$ext"
  (cd "$dir" && exec env --default-signal=INT "$render" --seed 1 --frames 4294967295 \
    --size 320x180 --video "clip.$ext" 2>"$work/err") &
  pid=$!
  local grown=""
  for _ in $(seq 1 600); do
    grown=$(find "$dir" -type f ! -name "clip.$ext" -size +0 | head -n 1)
    [ -n "$grown" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$grown" ] || fail "$what: no temporary file grew beside the clip"
  kill "-$sig" "$pid"
  wait "$pid"
  local rc=$?
  pid=""
  [ "$rc" -eq "$code" ] || fail "$what: exit status $rc, expected $code"
  check_folder "$what" "clip.$ext "
  [ "$(cat "$dir/clip.$ext")" = old ] || fail "$what: the old clip was changed"
}
interrupted INT 130 mp4
interrupted TERM 143 mkv
interrupted HUP 129 webm

# --- Outputs that cannot be written ---------------------------------------
# Found before the run: the run asked for would never end, so reaching the
# effect at all would hang the test (and CTest's timeout would fail it).
new_dir
(cd "$dir" && "$render" --frames 4294967295 --video missing/clip.mp4 >"$work/out" 2>"$work/err")
rc=$?
[ "$rc" -eq 1 ] || fail "missing folder: exit status $rc, expected 1"
check_one_line "missing folder"
check_folder "missing folder" ""

new_dir
echo keep >"$dir/keep"
(cd "$dir" && "$render" --frames 4294967295 --video keep/clip.webm >"$work/out" 2>"$work/err")
rc=$?
[ "$rc" -eq 1 ] || fail "path through a file: exit status $rc, expected 1"
check_one_line "path through a file"
check_folder "path through a file" "keep "

# The file system refuses the bytes halfway (file size limit; SIGXFSZ is
# ignored so that the write fails instead of killing the program), with
# another output in the same run: neither appears, the old clip stays.
for ext in mkv apng mp4; do
  new_dir
  echo old >"$dir/clip.$ext"
  (cd "$dir" && trap '' XFSZ && ulimit -f 256 &&
    "$render" --seed 2 --frames 400 --size 640x360 --video "clip.$ext" --surface s.bin \
      >"$work/out" 2>"$work/err")
  rc=$?
  [ "$rc" -eq 1 ] || fail "file size limit (.$ext): exit status $rc, expected 1"
  check_one_line "file size limit (.$ext)"
  grep -q 'clip\.'"$ext" "$work/err" || fail "file size limit (.$ext): message names no clip"
  check_folder "file size limit (.$ext)" "clip.$ext "
  [ "$(cat "$dir/clip.$ext")" = old ] || fail "file size limit (.$ext): the old clip was changed"
done

# --- A pipe that cannot seek ----------------------------------------------
# A FIFO is written directly: the clip must still be whole and playable
# (MP4 in fragments, the others as they stream).
if command -v ffprobe >/dev/null; then
  for ext in mp4 webm mkv apng; do
    new_dir
    mkfifo "$dir/pipe.$ext"
    cat "$dir/pipe.$ext" >"$dir/got.$ext" &
    reader=$!
    (cd "$dir" && "$render" --seed 4 --frames 12 --size 320x180 --video "pipe.$ext" 2>"$work/err")
    rc=$?
    wait "$reader"
    [ "$rc" -eq 0 ] || fail "pipe (.$ext): exit status $rc: $(cat "$work/err")"
    got=$(ffprobe -v error -count_frames -select_streams v:0 \
      -show_entries stream=nb_read_frames -of csv=p=0 "$dir/got.$ext" 2>&1)
    [ "$got" = 12 ] || fail "pipe (.$ext): ffprobe read '$got' frames, expected 12"
  done
else
  fail "ffprobe is missing"
fi

# --- Progress --------------------------------------------------------------
# Runs of some seconds (the line starts after half a second), mostly effect:
# a small clip frame every 1000 frames.
long_run="--seed 1 --frames 20000 --every 1000 --size 64x36 --video c.mkv"
# stderr not a terminal: nothing at all.
new_dir
(cd "$dir" && "$render" $long_run 2>"$work/err")
rc=$?
[ "$rc" -eq 0 ] || fail "progress off a terminal: exit status $rc"
[ -s "$work/err" ] && fail "progress off a terminal: stderr holds '$(head -c 200 "$work/err")'"

# On a terminal (script gives the program a pseudo-terminal): the line with
# frames, percent, rate and time left; with --quiet, nothing.
if command -v script >/dev/null; then
  for quiet in "" --quiet; do
    new_dir
    cmd="cd '$dir' && '$render' $quiet $long_run"
    script -qfec "$cmd" /dev/null >"$work/tty" </dev/null
    rc=$?
    [ "$rc" -eq 0 ] || fail "progress on a terminal $quiet: exit status $rc"
    if [ -z "$quiet" ]; then
      grep -aqE 'frame [0-9]+/20000 \([0-9]+%\), [0-9.]+ fps, [0-9]+:[0-9]{2}:[0-9]{2} left' \
        "$work/tty" || fail "progress on a terminal: no progress line in '$(head -c 300 "$work/tty")'"
    elif [ -s "$work/tty" ]; then
      fail "progress with --quiet: the terminal got '$(head -c 200 "$work/tty")'"
    fi
  done
else
  fail "script (util-linux) is missing: cannot give the program a terminal"
fi

# Stopped while the line is shown: Ctrl-C at the terminal, SIGTERM from
# elsewhere. The terminal must show the one line saying so, on a line of its
# own, and nothing of the progress line.
if command -v python3 >/dev/null; then
  for sig in INT TERM; do
    new_dir
    python3 "$here/progress_signal.py" "$render" "$dir" "$sig" >"$work/err" 2>&1 ||
      fail "progress line and SIG$sig: $(cat "$work/err")"
    check_folder "progress line and SIG$sig" ""
  done
else
  fail "python3 is missing: cannot give the program a terminal to stop"
fi

echo "$cases cases, $failures failures, ${SECONDS} s"
[ "$failures" -eq 0 ]
