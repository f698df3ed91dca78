#!/usr/bin/env bash
# Runs the real tarnel-render with malformed command lines and with outputs
# that cannot be written. A malformed command line must give exit status 2,
# exactly one line on stderr starting "tarnel-render:", nothing on stdout,
# and no file at all. A failed output must give exit status 1, one line, no
# file at the target (or the old one untouched) and no temporary file.
#   render_cli_test.sh PATH/TO/tarnel-render
set -u
render=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
cases=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs one case in a fresh empty folder; leaves rc, out, err and the folder.
run_case() {
  cases=$((cases + 1))
  dir="$work/case$cases"
  mkdir "$dir"
  (cd "$dir" && "$render" "$@" >"$work/out" 2>"$work/err")
  rc=$?
}

describe() {
  local shown
  printf -v shown '%q ' "$@"
  echo "${shown:0:120}"
}

# stderr is one newline-terminated line starting with the program's name.
check_one_line() {
  local what=$1
  local lines
  lines=$(wc -l <"$work/err")
  if [ "$lines" -ne 1 ] || [ "$(tail -c 1 "$work/err" | od -An -c | tr -d ' ')" != '\n' ]; then
    fail "$what: stderr is not exactly one line:"
    sed 's/^/    | /' "$work/err" >&2
  elif ! grep -q '^tarnel-render: ' "$work/err"; then
    fail "$what: stderr does not start with 'tarnel-render: ': $(cat "$work/err")"
  fi
}

check_empty_dir() {
  local what=$1
  local left
  left=$(ls -A "$dir")
  [ -z "$left" ] || fail "$what: left files behind: $left"
}

bad() {
  local what
  what=$(describe "$@")
  run_case "$@"
  [ "$rc" -eq 2 ] || fail "$what: exit status $rc, expected 2"
  check_one_line "$what"
  [ -s "$work/out" ] && fail "$what: wrote to stdout"
  check_empty_dir "$what"
}

long_name=$(printf 'n%.0s' $(seq 1 5000))
# The longest name the system takes has 4095 bytes; one more is refused.
name4095=$(printf 'n%.0s' $(seq 1 4095))

# Unknown and incomplete options.
bad --bogus
bad -x
bad ''
bad $'--bogus\nsecond line'
bad $'\e[2J'
bad --seed
bad --frames 10 --surface
bad --help --seed x
# Numbers.
bad --seed -1
bad --seed 4294967296
bad --seed 1.5
bad --seed ''
bad --seed=
bad --seed ' 1'
bad --seed $'1\n2'
bad --seed 0x10
bad --frames abc
bad --frames 99999999999999999999999999
bad --frames=-5
bad --scale 0
bad --scale 17
bad --png out.png --scale 99
# Key schedules.
bad --keys ''
bad --keys 0:a
bad --keys 0:A,
bad --keys :A
bad --keys 0:
bad --keys A
bad --keys 0A
bad --keys '0:A;1:B'
bad --keys '0:A, 1:B'
bad --keys $'0:A\n'
bad --keys $'0:A\r'
bad --keys 0:É
bad --keys 99999999999999999999:A
bad --keys 9-5:A
bad --keys 5-:A
bad --keys -5:A
bad --keys 0-4294967296:A
bad --frames 3 --keys "$(for i in $(seq 0 4096); do printf '0-9:A,'; done)0:B"
# Links: the same options, spelt as the page spells them.
bad --link
bad --link ''
bad --link 'http://localhost:8000/'
bad --link 'http://localhost:8000/index.html'
bad --link '#surface=out.bin'
bad --link '#seed=1&png=x.png'
# Parameters that are not ours are passed over in the query; a link with
# nothing else names no run. A fragment of only '&' is broken.
bad --link 'http://localhost:8000/index.html?fbclid=IwAR0x&utm_source=chat'
bad --link '#&&&'
bad --link '?seed=1#&'
bad --link '#frames=5%00000'
bad --link '#keys=0:P%00,1:Q'
bad --link '#seed=1' --seed 1
bad --link '#keys=0:A' --keys 0:B
bad --link '#seed=1' --link '#frames=2'
bad --frames 3 --keys "$(for i in $(seq 0 4200); do printf '0:A,'; done)0:B"
# Strokes (the whole table of their messages is in tests/replay).
bad --keys 5-9:p4.1.1
bad --keys 0:p0.1.1
bad --keys 0:p65.1.1
bad --keys 0:p4.256.0
bad --keys 0:p4.1.1.
bad --keys 0:p4.1.1.Z256
bad --keys 0:p4.1.1.x300y0
bad --keys 0:p4.1.1.Y99999999999999999999
bad --keys $'0:p4.1.1.Y\n'
bad --frames 2 --keys 0:p1.0.0.zY1024
bad --frames 2 --keys "0:p1.0.0.$(printf 'zY%.0s' $(seq 1 50000))"
bad --keys "$(for i in $(seq 0 4096); do printf '0:p1.1.1,'; done)0:A"
bad --link '#keys=0:p4.1.1.Z256'
# Repeated options and outputs that clash.
bad --seed 1 --seed 2
bad --frames 1 --frames 1
bad --keys 0:A --keys 0:B
bad --surface a.bin --surface b.bin
bad --scale 2 --scale 2
bad --surface ''
bad --fields=
bad --surface out.bin --png out.bin
bad --frames 10 --surface out.bin --fields out.bin
bad --surface - --fields -
bad --surface "$long_name"
bad --surface "${name4095}n"
bad --surface a.out --png ./a.out
bad --surface sub//a.bin --fields ./sub/./a.bin
bad --fields /tmp/x.bin --surface //tmp/x.bin
bad --surface $'out\n.bin' --fields $'out\n.bin'
# Clips: the format from the extension, sizes the codec takes, options that
# only make sense with a clip.
bad --video clip.avi
bad --video clip
bad --video clip.
bad --video -
bad --video ''
bad --video .mp4/clip
bad --video clip.mp4 --size 0x100
bad --video clip.mp4 --size 100x0
bad --video clip.mkv --size 7681x100
bad --video clip.mkv --size 100x7681
bad --video clip.mkv --size 7680x4321
bad --video clip.mkv --size 99999999999999999999x1
bad --video clip.mp4 --size 641x360
# FFV1 and VP9 set aside a worst-case buffer by the pixel: above these areas
# the process would pass 1 GB.
bad --video clip.mkv --size 2237x2236
bad --video clip.MKV --size 3840x2160
bad --video clip.webm --size 3317x3317
bad --video clip.webm --size 7680x4320
bad --video clip.mp4 --size 640x361
bad --video clip.mp4 --frames 2 --size 1x1
bad --video clip.mkv --size 640
bad --video clip.mkv --size 640x
bad --video clip.mkv --size x360
bad --video clip.mkv --size 640X360
bad --video clip.mkv --size -640x360
bad --video clip.mkv --size ' 640x360'
bad --video clip.mkv --size 640x360x2
bad --video clip.mkv --size $'640x360\n'
bad --video clip.mkv --every 0
bad --video clip.mkv --every -1
bad --video clip.mkv --every 4294967296
bad --video clip.mkv --frames 3 --every 4
bad --video clip.mkv --frames 0
bad --video clip.mkv --fps 0
bad --video clip.mkv --fps 241
bad --video clip.mkv --fps 29.97
bad --video clip.mkv --fps 30/1
bad --video clip.mkv --fps=
bad --size 640x360
bad --every 2
bad --fps 30 --surface out.bin
bad --video a.mkv --video b.mkv
bad --video clip.mkv --size 64x64 --size 64x64
bad --video clip.mkv --every 1 --every 1
bad --video clip.mkv --fps 1 --fps 1
bad --video same.png --png same.png
bad --frames 10 --video out.mkv --surface out.mkv
echo "malformed command lines: $cases cases"

# What those messages say, where the wording is the point: each names what
# is wrong and where it came from. MESSAGE, then the arguments; each case
# must be refused with exit status 2 and exactly "tarnel-render: MESSAGE",
# before anything runs (a run of 100000000 frames would take hours).
says() {
  local message=$1
  shift
  local what
  what=$(describe "$@")
  cases=$((cases + 1))
  dir="$work/case$cases"
  mkdir "$dir"
  (cd "$dir" && timeout 60 "$render" "$@" <"${input:-/dev/null}" >"$work/out" 2>"$work/err")
  rc=$?
  [ "$rc" -eq 2 ] || fail "$what: exit status $rc, expected 2"
  [ "$(cat "$work/err")" = "tarnel-render: $message" ] ||
    fail "$what: says '$(head -c 300 "$work/err")', expected 'tarnel-render: $message'"
  [ -s "$work/out" ] && fail "$what: wrote to stdout"
  check_empty_dir "$what"
}
nothing="nothing to write: give --surface, --fields, --png or --video (see --help)"
says "$nothing" --frames 100000000
says "$nothing" --seed 1 --frames 0 --quiet
says "$nothing" --link '#seed=4&frames=100000000'
# Options that shape outputs need one of the outputs they shape.
says "--scale only applies to --png and --video, and neither is given" --scale 2 --surface s.bin
says "--scale only applies to --png and --video, and neither is given" --fields f.bin --scale=3
says "--size only applies to --video, which is not given" --size 640x360 --png p.png
says "--every only applies to --video, which is not given" --every 2 --surface s.bin
says "--fps only applies to --video, which is not given" --fps 30 --fields f.bin --png p.png
says "--size only applies to --video, which is not given" --size 640x360
# One of the run's options given by a link and again on the command line:
# the message says that the link gave the other.
says "--seed given more than once: the link gives a seed too" \
  --link 'http://localhost:8000/#seed=42&frames=3' --seed 42 --surface s.bin
says "--seed given more than once: the link gives a seed too" \
  --seed 42 --link 'http://localhost:8000/?seed=42#frames=3' --surface s.bin
says "--frames given more than once: the link gives frames too" \
  --frames 3 --link '#seed=1&frames=3' --surface s.bin
says "--keys given more than once: the link gives keys too" \
  --link '#seed=1&keys=0:P' --keys 0:P --surface s.bin
says "--seed given more than once" --seed 1 --seed 1 --surface s.bin
says "--link given more than once" --link '#seed=1' --link '#frames=2' --surface s.bin
says "--link and --link-file cannot both be given" --link '#seed=1' --link-file l.txt --surface s.bin
# Standard output and clips, the side of a size at fault.
says "--video: standard output cannot take a clip, whose format follows its file's extension; name a file or a FIFO" \
  --video -
says "--size: the width in '7681x100' is more than 7680" --video clip.mkv --size 7681x100
says "--size: the height in '100x7681' is more than 7680" --video clip.mkv --size 100x7681
says "--size: '7680x4321' has more pixels than 7680x4320 (33177600)" --video clip.mp4 --size 7680x4321
says "--video: 'clip.avi' does not end in .mp4, .webm, .mkv, .apng or .png" --video clip.avi
says "--surface and --fields cannot both be '-': standard output takes one output" \
  --surface - --fields -
# One file by two spellings: the words of the same file through a link
# (render_outputs_test.sh).
says "two outputs are the same file: 'a.out' and './a.out'" --surface a.out --png ./a.out
# Links read from a file or from standard input.
says "--link-file: cannot read 'missing.txt': No such file or directory" \
  --link-file missing.txt --surface s.bin
says "--link-file: cannot read '.': Is a directory" --link-file . --surface s.bin
says "--link-file needs a file name, got ''" --link-file '' --surface s.bin
says "--link -: '' gives no seed, frames or keys (after ? or #)" --link - --surface s.bin
printf '\n\n' >"$work/two-newlines"
input=$work/two-newlines says "--link -: '\x0a' gives no seed, frames or keys (after ? or #)" \
  --link - --surface s.bin
printf 'http://localhost:8000/#seed=1&frame=2\n' >"$work/bad-link"
input=$work/bad-link says "unknown parameter 'frame' (a link takes seed, frames, keys, params, map and grid)" \
  --link - --surface s.bin
says "unknown parameter 'frame' (a link takes seed, frames, keys, params, map and grid)" \
  --link-file "$work/bad-link" --surface s.bin
echo "messages: $cases cases"

# A size refused for its format names that format and how much it takes, so
# that the user knows what to change; the other format's figures would
# mislead.
# clip | size | the format named | the pixels it takes
for refusal in "clip.mkv|2237x2236|.mkv|5000000" "clip.MKV|3840x2160|.mkv|5000000" \
               "clip.webm|3317x3317|.webm|11000000" "clip.webm|7680x4320|.webm|11000000"; do
  IFS='|' read -r clip size format limit <<<"$refusal"
  run_case --video "$clip" --size "$size"
  grep -qF "$size is too large for $format:" "$work/err" &&
    grep -qF "; $format takes up to $limit pixels" "$work/err" ||
    fail "--video $clip --size $size: the refusal does not name $format and its $limit pixels: $(cat "$work/err")"
done

# A good run, so that the checks above are known to see files.
run_case --seed 1 --frames 1 --surface out.bin
[ "$rc" -eq 0 ] || fail "good run: exit status $rc: $(cat "$work/err")"
[ "$(ls -A "$dir")" = "out.bin" ] || fail "good run: folder holds '$(ls -A "$dir")'"
[ "$(stat -c %s "$dir/out.bin" 2>/dev/null)" = 262144 ] || fail "good run: wrong output size"

# The largest .mkv and .webm are still made.
for edge in edge.mkv:2500x2000 edge.webm:4400x2500; do
  run_case --seed 1 --frames 1 --quiet --video "${edge%%:*}" --size "${edge#*:}"
  [ "$rc" -eq 0 ] || fail "$edge: exit status $rc: $(cat "$work/err")"
  [ -s "$dir/${edge%%:*}" ] || fail "$edge: no clip"
done

# The same run two ways: the same surface.
same_run() {
  cases=$((cases + 1))
  cmp -s "$1" "$2" || fail "$3: $1 and $2 differ"
}
# The surface of a run, into a file of its own; its name on stdout.
one_surface() {
  local out
  out=$(mktemp "$work/surface.XXXXXX")
  "$render" "$@" --surface "$out" 2>"$out.err" || fail "$*: $(cat "$out.err")"
  echo "$out"
}
first=$(one_surface --seed 9 --frames 40 --keys 0:P,10-19:A,15:Z)
# A schedule running past the end of the run is cut there.
second=$(one_surface --seed 9 --frames 40 --keys 0:P,10-19:A,15:Z,30-99:C,40:B,41-50:D)
same_run "$(one_surface --seed 9 --frames 40 --keys 0:P,10-19:A,15:Z,30-39:C)" "$second" "cut schedule"
cmp -s "$first" "$second" && fail "the part of the schedule inside the run did nothing"
# Ranges mean every frame of them; overlaps add their letters.
same_run "$first" \
  "$(one_surface --seed 9 --frames 40 --keys "0:P,$(seq -s, -f '%g:A' 10 14),15:AZ,$(seq -s, -f '%g:A' 16 19)")" \
  "ranges frame by frame"
# No frames, any schedule: the start-up picture.
same_run "$(one_surface --seed 9 --frames 0)" "$(one_surface --seed 9 --frames 0 --keys 0:P,5-9:A)" \
  "no frames"
# A link runs what its options run, in the query, the fragment or both.
for link in 'http://localhost:8000/index.html#seed=9&frames=40&keys=0:P,10-19:A,15:Z' \
            'https://example.org/tarnel/?seed=9&frames=40#keys=0%3AP%2C10-19%3AA%2C15%3AZ' \
            '?keys=15:Z,10-19:A,0:P&seed=9&frames=40' \
            'https://example.org/tarnel/?fbclid=IwAR0x_9-z&seed=9&utm_source=chat#frames=40&keys=0:P,10-19:A,15:Z'; do
  same_run "$first" "$(one_surface --link "$link")" "--link $link"
done
# Strokes the same way, and cut at the end of the run as keys are.
strokes=0:P,10-19:A,3:p6.120.130.Y4ZZY9,12:e10.250.5.x9y-7zY,15:Z,30:p2.0.0.fY40
painted=$(one_surface --seed 9 --frames 40 --keys "$strokes")
cmp -s "$first" "$painted" && fail "strokes did nothing"
same_run "$painted" "$(one_surface --link "http://localhost:8000/index.html#seed=9&frames=40&keys=$strokes")" \
  "strokes by --link"
same_run "$(one_surface --seed 9 --frames 40 --keys "$strokes,38:e5.5.5.Y")" \
  "$(one_surface --seed 9 --frames 40 --keys "$strokes,38:e5.5.5.Y30,40:p9.9.9")" "strokes past the end"
same_run "$(one_surface --seed 9 --frames 39 --keys "$strokes,39:e5.5.5.Y")" \
  "$(one_surface --seed 9 --frames 39 --keys "$strokes")" "a stroke starting at the end"
echo "same runs: ok"

# Outputs that cannot be written: exit 1, one line, nothing half-written.
# $2 is what the folder held before the run, and must hold after it.
unwritable() {
  local what=$1
  local before=$2
  [ "$rc" -eq 1 ] || fail "$what: exit status $rc, expected 1"
  check_one_line "$what"
  local now
  now=$(ls -A "$dir" | tr '\n' ' ')
  [ "$now" = "$before" ] || fail "$what: folder holds '$now', expected '$before'"
}

run_case --frames 2 --surface missing/out.bin
unwritable "folder that does not exist" ""
grep -qF "cannot write 'missing/out.bin': No such file or directory" "$work/err" ||
  fail "folder that does not exist: message $(cat "$work/err")"

# A name the parser takes but no file system: one component over 255 bytes.
run_case --frames 1 --surface "$name4095"
unwritable "4095-byte name" ""
grep -qF "File name too long" "$work/err" || fail "4095-byte name: message $(head -c 200 "$work/err")"

# The target is a folder: refused before the run, the folder left alone.
cases=$((cases + 1))
dir="$work/case$cases"
mkdir -p "$dir/target"
(cd "$dir" && "$render" --frames 2 --surface target >"$work/out" 2>"$work/err")
rc=$?
unwritable "target is a folder" "target "
[ -d "$dir/target" ] && [ -z "$(ls -A "$dir/target")" ] || fail "target folder changed"

# A path through a regular file.
cases=$((cases + 1))
dir="$work/case$cases"
mkdir "$dir"
echo keep >"$dir/keep"
(cd "$dir" && "$render" --frames 1 --fields keep/child >"$work/out" 2>"$work/err")
rc=$?
unwritable "path through a file" "keep "

# The file system refuses the bytes halfway (file size limit): the old file
# stays as it was and no temporary file is left. SIGXFSZ is ignored so the
# write fails instead of killing the program.
cases=$((cases + 1))
dir="$work/case$cases"
mkdir "$dir"
echo old >"$dir/big.bin"
(cd "$dir" && trap '' XFSZ && ulimit -f 64 && "$render" --frames 1 --surface big.bin --fields f.bin \
  >"$work/out" 2>"$work/err")
rc=$?
unwritable "file size limit" "big.bin "
grep -qF "cannot write 'big.bin': File too large" "$work/err" ||
  fail "file size limit: message $(cat "$work/err")"
[ "$(cat "$dir/big.bin")" = old ] || fail "file size limit: the old output was replaced"
[ -e "$dir/f.bin" ] && fail "file size limit: f.bin exists although the run failed"

# Standard output that cannot take the bytes.
if [ -w /dev/full ]; then
  cases=$((cases + 1))
  dir="$work/case$cases"
  mkdir "$dir"
  (cd "$dir" && "$render" --frames 1 --surface - >/dev/full 2>"$work/err")
  rc=$?
  unwritable "stdout is full" ""
  grep -qF "cannot write to standard output: No space left on device" "$work/err" ||
    fail "stdout is full: message $(cat "$work/err")"
fi

echo "$cases cases, $failures failures"
[ "$failures" -eq 0 ]
