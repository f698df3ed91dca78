#!/usr/bin/env bash
# The real tarnel-render against every kind of output target: FIFOs,
# sockets, symbolic links, existing files and their modes, folders, closed
# standard streams, signals during a long run, readers that go away, two
# spellings of one file, the longest names. After each run it checks the
# exit status, the target's type and content, and that nothing else
# appeared in its folder (no temporary file left behind).
#   render_outputs_test.sh PATH/TO/tarnel-render [--root]
# With --root: device nodes of its own (mknod) and a full file system (a
# tiny tmpfs it mounts); exits 77 (skipped) when not run as root.
set -u
render=$(realpath "$1")
root_cases=0
[ "${2:-}" = --root ] && root_cases=1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
source "$source_dir/tests/lib/waits.sh"

if [ "$root_cases" -eq 1 ] && [ "$(id -u)" -ne 0 ]; then
  echo "skipped: device nodes and a tmpfs need root"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-outputs.XXXXXX")
mounted=""
helpers=()
cleanup() {
  local pid
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "$mounted" ] && umount "$mounted"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
failures=0
cases=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# What a plain run writes, to compare every target's content with.
"$render" --seed 5 --frames 3 --surface "$work/ref.surface" --fields "$work/ref.fields" ||
  { echo "FAIL: the reference run failed" >&2; exit 1; }
args=(--seed 5 --frames 3)

# A fresh folder for one case: $dir. The program runs inside it.
new_case() {
  cases=$((cases + 1))
  what=$1
  dir="$work/case$cases"
  mkdir "$dir"
}

# Runs tarnel-render in $dir with the case's arguments; rc, $work/err.
run() {
  (cd "$dir" && "$render" "$@" >"$work/out" 2>"$work/err")
  rc=$?
}

# The same for runs that must stop at once: a run that goes on is ended
# after a minute (exit status 124), so a fault cannot hang the test.
run_bounded() {
  (cd "$dir" && timeout 60 "$render" "$@" >"$work/out" 2>"$work/err")
  rc=$?
}

expect_rc() {
  [ "$rc" -eq "$1" ] || fail "$what: exit status $rc, expected $1 ($(head -c 300 "$work/err"))"
}

# stderr is exactly one line starting with the program's name, holding $1.
expect_message() {
  if [ "$(wc -l <"$work/err")" -ne 1 ] || ! grep -q '^tarnel-render: ' "$work/err"; then
    fail "$what: stderr is not one 'tarnel-render:' line: $(head -c 300 "$work/err")"
  elif ! grep -qF -- "$1" "$work/err"; then
    fail "$what: message lacks '$1': $(cat "$work/err")"
  fi
}

# The folder (default $dir) holds exactly these names (dot files included).
expect_listing() {
  local folder=${2:-$dir}
  local now
  now=$(ls -A "$folder" | tr '\n' ' ')
  [ "$now" = "$1" ] || fail "$what: $folder holds '$now', expected '$1'"
}

expect_type() {  # path, stat %F text
  local type
  type=$(stat -c %F "$1" 2>/dev/null)
  [ "$type" = "$2" ] || fail "$what: $1 is '$type', expected '$2'"
}

expect_same() {  # file, reference
  cmp -s "$1" "$2" || fail "$what: $1 does not hold the expected bytes"
}

expect_text() {  # file, text
  [ "$(cat "$1" 2>/dev/null)" = "$2" ] || fail "$what: $1 changed (holds '$(head -c 40 "$1")')"
}

expect_link() {  # link, target text
  [ -L "$1" ] && [ "$(readlink "$1")" = "$2" ] || fail "$what: $1 is no longer a link to $2"
}

# Waits (up to a minute, then fails) until a temporary file shows in $dir:
# the run has prepared its outputs and is simulating.
wait_for_temporary() {
  local i
  for i in $(seq 1 600); do
    compgen -G "$dir/.tarnel-*" >/dev/null && return 0
    sleep 0.1
  done
  fail "$what: no temporary file appeared"
  return 1
}

# Waits for a helper (a FIFO's reader, a socket's listener) that a faulty
# run would leave waiting forever; after a minute ends it and fails.
finish_helper() {
  local i
  for i in $(seq 1 600); do
    kill -0 "$1" 2>/dev/null || { wait "$1"; return; }
    sleep 0.1
  done
  kill "$1"
  wait "$1"
  fail "$what: the reader was never given its bytes"
}

# Containers may forbid device nodes (or mount /tmp nodev) and mounts: such
# a case is reported as skipped, not passed.
skipped=""
skip() {
  echo "skipped: $what: $*"
  skipped="$skipped [$what]"
}

long_run=(--seed 1 --frames 4000000000)

if [ "$root_cases" -eq 0 ]; then

# -- Things that are not regular files: written directly, never replaced.
new_case "FIFO with a reader"
mkfifo "$dir/fifo"
cat "$dir/fifo" >"$work/from-fifo" &
reader=$!
run "${args[@]}" --surface fifo
finish_helper "$reader"
expect_rc 0
expect_type "$dir/fifo" fifo
expect_same "$work/from-fifo" "$work/ref.surface"
expect_listing "fifo "

new_case "FIFO whose reader goes away early"
mkfifo "$dir/fifo"
head -c 10 "$dir/fifo" >/dev/null &
reader=$!
# Whatever the caller ignores, this run gets SIGPIPE as a shell would give it.
(cd "$dir" && env --default-signal=PIPE "$render" "${args[@]}" --fields fifo --surface out.bin \
  2>"$work/err")
rc=$?
finish_helper "$reader"
expect_rc 141
expect_message "SIGPIPE"
expect_type "$dir/fifo" fifo
expect_listing "fifo "

new_case "socket with a listener"
python3 - "$dir/sock" "$work/from-socket" <<'EOF' &
import os, socket, sys
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sys.argv[1])
server.listen(1)
open(sys.argv[2] + ".ready", "w").close()
conn, _ = server.accept()
with open(sys.argv[2], "wb") as out:
    while True:
        data = conn.recv(65536)
        if not data:
            break
        out.write(data)
EOF
listener=$!
helpers+=("$listener")
start=$SECONDS
until [ -e "$work/from-socket.ready" ] || deadline_over "$start" 30; do sleep 0.1; done
run "${args[@]}" --surface sock
finish_helper "$listener"
expect_rc 0
expect_type "$dir/sock" socket
expect_same "$work/from-socket" "$work/ref.surface"
expect_listing "sock "

new_case "/dev/stdout naming a pipe"
(cd "$dir" && "$render" "${args[@]}" --fields /dev/stdout 2>"$work/err" | cat >"$work/from-pipe"
  exit "${PIPESTATUS[0]}")
rc=$?
expect_rc 0
expect_same "$work/from-pipe" "$work/ref.fields"
expect_listing ""

# -- Symbolic links: the file they reach is replaced, the link stays.
new_case "link to an existing file"
echo old >"$dir/t.bin"
ln -s t.bin "$dir/link"
ln -s link "$dir/link2"
run "${args[@]}" --surface link2
expect_rc 0
expect_link "$dir/link" t.bin
expect_link "$dir/link2" link
expect_same "$dir/t.bin" "$work/ref.surface"
expect_listing "link link2 t.bin "

new_case "link to a file in another folder"
mkdir "$dir/a" "$dir/b"
echo old >"$dir/b/t.bin"
ln -s ../b/t.bin "$dir/a/link"
run "${args[@]}" --fields a/link
expect_rc 0
expect_link "$dir/a/link" ../b/t.bin
expect_same "$dir/b/t.bin" "$work/ref.fields"
expect_listing "link " "$dir/a"
expect_listing "t.bin " "$dir/b"

for target in b/missing.bin nowhere/missing.bin; do
  new_case "dangling link to $target"
  mkdir "$dir/b"
  ln -s "$target" "$dir/link"
  run "${args[@]}" --surface link --fields f.bin
  expect_rc 1
  expect_message "'link': it is a symbolic link to a missing file"
  expect_link "$dir/link" "$target"
  expect_listing "b link "
  expect_listing "" "$dir/b"
done

new_case "link to a folder"
mkdir "$dir/sub"
ln -s sub "$dir/link"
run "${args[@]}" --surface link
expect_rc 1
expect_message "Is a directory"
expect_listing "link sub "
expect_listing "" "$dir/sub"

# -- Existing files keep their permission bits, set-user-ID, set-group-ID and
#    sticky included; new ones follow the umask; other hard links keep the
#    old content.
for mode in 600 755 444 4755 2750 1644 6711; do
  new_case "existing file with mode $mode"
  echo old >"$dir/s.bin"
  chmod "$mode" "$dir/s.bin"
  run "${args[@]}" --surface s.bin
  expect_rc 0
  [ "$(stat -c %a "$dir/s.bin")" = "$mode" ] || fail "$what: mode is now $(stat -c %a "$dir/s.bin")"
  expect_same "$dir/s.bin" "$work/ref.surface"
  expect_listing "s.bin "
done

new_case "new file under umask 027"
(cd "$dir" && umask 027 && "$render" "${args[@]}" --surface s.bin 2>"$work/err")
rc=$?
expect_rc 0
[ "$(stat -c %a "$dir/s.bin")" = 640 ] || fail "$what: mode is $(stat -c %a "$dir/s.bin")"

new_case "hard link to the replaced file"
echo old >"$dir/s.bin"
ln "$dir/s.bin" "$dir/other"
run "${args[@]}" --surface s.bin
expect_rc 0
expect_same "$dir/s.bin" "$work/ref.surface"
expect_text "$dir/other" old

# -- Targets that can never be a file: refused, nothing created.
for target in sub sub/ . .. new/ keep/child keep/; do
  new_case "target '$target'"
  mkdir "$dir/sub"
  echo keep >"$dir/keep"
  run_bounded "${long_run[@]}" --surface out.bin --fields "$target"
  expect_rc 1
  expect_message "cannot write '$target'"
  expect_listing "keep sub "
  expect_listing "" "$dir/sub"
done

# -- Closed standard streams are never reused by an output file.
new_case "stdout closed, '-' and a PNG"
(cd "$dir" && "$render" "${args[@]}" --surface - --png x.png >&- 2>"$work/err")
rc=$?
expect_rc 1
expect_message "standard output"
expect_listing ""

new_case "stdout closed, '-' and an existing file"
echo old >"$dir/s.bin"
(cd "$dir" && "$render" "${args[@]}" --fields - --surface s.bin >&- 2>"$work/err")
rc=$?
expect_rc 1
expect_text "$dir/s.bin" old
expect_listing "s.bin "

new_case "all standard streams closed, file outputs"
(cd "$dir" && "$render" "${args[@]}" --surface s.bin --fields f.bin <&- >&- 2>&-)
rc=$?
expect_rc 0
expect_same "$dir/s.bin" "$work/ref.surface"
expect_same "$dir/f.bin" "$work/ref.fields"
expect_listing "f.bin s.bin "

# -- Stopped runs change no file and leave no temporary file.
for sig in INT TERM HUP; do
  new_case "SIG$sig during a long run"
  echo old >"$dir/s.bin"
  # Background jobs of a script start with SIGINT ignored; this run must
  # see the signals as a terminal would deliver them.
  (cd "$dir" && exec env --default-signal=INT,TERM,HUP,PIPE "$render" "${long_run[@]}" \
    --surface s.bin --png p.png --fields - >"$work/out" 2>"$work/err") &
  pid=$!
  wait_for_temporary
  kill -s "$sig" "$pid"
  wait "$pid"
  rc=$?
  expect_rc $((128 + $(kill -l "$sig")))
  expect_message "stopped by SIG$sig"
  expect_text "$dir/s.bin" old
  expect_listing "s.bin "
done

new_case "reader of '-' closes early"
(cd "$dir" && env --default-signal=PIPE "$render" "${args[@]}" --surface - --png out.png \
  2>"$work/err" | head -c 10 >/dev/null; exit "${PIPESTATUS[0]}")
rc=$?
expect_rc 141
expect_message "stopped by SIGPIPE"
expect_listing ""

new_case "reader of '-' closes early, SIGPIPE ignored"
(cd "$dir" && trap '' PIPE && "$render" "${args[@]}" --surface - --png out.png \
  2>"$work/err" | head -c 10 >/dev/null; exit "${PIPESTATUS[0]}")
rc=$?
expect_rc 1
expect_message "cannot write to standard output: Broken pipe"
expect_listing ""

# -- One file under two names: refused before anything runs, in the same
# words whether the names differ in spelling only (seen on the command line)
# or through a link or '..' (seen on the file system).
same_file_case() {  # description, tarnel-render's arguments...
  new_case "same file: $1"
  echo old >"$dir/a.bin"
  mkdir "$dir/sub"
  ln -s a.bin "$dir/link"
  shift
  run "$@"
  expect_rc 2
  if [ "${#2}" -le 40 ] && [ "${#4}" -le 40 ]; then
    expect_message "tarnel-render: two outputs are the same file: '$2' and '$4'"
  else
    expect_message "tarnel-render: two outputs are the same file: '"
  fi
  expect_text "$dir/a.bin" old
  expect_listing "a.bin link sub "
}
same_file_case "./ spelling" --surface a.bin --png ./a.bin
same_file_case "doubled slashes" --surface sub//n.bin --fields ./sub/n.bin
same_file_case "link" --surface a.bin --fields link
same_file_case "parent folder" --surface sub/../a.bin --fields a.bin
same_file_case "new file through .." --surface sub/../n.bin --fields n.bin
same_file_case "absolute name" --surface a.bin --fields "$work/case$((cases + 1))/a.bin"
new_case "same file: standard output"
echo old >"$dir/a.bin"
(cd "$dir" && "$render" "${args[@]}" --surface - --fields a.bin >>a.bin 2>"$work/err")
rc=$?
expect_rc 2
expect_message "two outputs are the same file: '-' and 'a.bin'"
expect_text "$dir/a.bin" old

new_case "same file: standard output as /dev/stdout"
(cd "$dir" && "$render" "${args[@]}" --surface - --fields /dev/stdout 2>"$work/err" | cat >/dev/null
  exit "${PIPESTATUS[0]}")
rc=$?
expect_rc 2
expect_message "two outputs are the same file: '-' and '/dev/stdout'"
expect_listing ""

# -- Names as long as the file system takes.
name255=$(printf 'n%.0s' $(seq 1 251)).bin
new_case "255-byte name"
run "${args[@]}" --surface "$name255" --fields "$name255.x"
expect_rc 1
expect_message "File name too long"
expect_listing ""
run "${args[@]}" --surface "$name255"
expect_rc 0
expect_same "$dir/$name255" "$work/ref.surface"
expect_listing "$name255 "

new_case "path of 4000 bytes"
deep=$(printf 'd%.0s' $(seq 1 200))
path=.
for i in $(seq 1 19); do path=$path/$deep; done
mkdir -p "$dir/$path"
run "${args[@]}" --surface "$path/$name255"
expect_rc 0
# Read from the case's folder: the name from / would be too long.
(cd "$dir" && cmp -s "$path/$name255" "$work/ref.surface") || fail "$what: wrong bytes"
[ "$(cd "$dir/$path/.." && ls -A "$deep")" = "$name255" ] || fail "$what: its folder holds more"

# -- No test or script of ours names a system device as an output file.
what="scripts and tests"
if (cd "$source_dir" && git ls-files 2>/dev/null | grep -q .); then
  sources=$(cd "$source_dir" && git ls-files)
else
  sources=$(cd "$source_dir" && find . -path ./build -prune -o -type f -print)
fi
# Code and scripts, not prose; this file holds the pattern itself.
sources=$(echo "$sources" | grep -v -e '\.md$' -e '\.png$' -e 'tests/render_cli/render_outputs_test.sh$')
hits=$(cd "$source_dir" && echo "$sources" | tr '\n' '\0' |
  xargs -0 grep -nE -- "--(surface|fields|png|video)[= ]+[\"']?/dev/" 2>/dev/null)
[ -z "$hits" ] || fail "$what: an output option names a system device: $hits"

else  # root cases

# A node of our own, usable here: $1 name, $2 $3 major and minor.
make_node() {
  mknod "$dir/$1" c "$2" "$3" 2>"$work/mknod.err" && { : >>"$dir/$1"; } 2>"$work/mknod.err"
}

# The kernel clears set-user-ID and set-group-ID when a user without
# CAP_FSETID writes a file: a replaced file still keeps them.
new_case "special bits, replaced by an unprivileged user"
if command -v setpriv >/dev/null && setpriv --reuid=nobody --regid=nogroup --clear-groups \
     test -x "$render" 2>/dev/null; then
  chmod 755 "$work"
  for mode in 4755 2755 6711; do
    echo old >"$dir/s$mode.bin"
  done
  chown -R nobody:nogroup "$dir"  # before chmod: a chown clears the special bits
  for mode in 4755 2755 6711; do
    chmod "$mode" "$dir/s$mode.bin"
  done
  for mode in 4755 2755 6711; do
    (cd "$dir" && setpriv --reuid=nobody --regid=nogroup --clear-groups \
       "$render" "${args[@]}" --surface "s$mode.bin" 2>"$work/err")
    rc=$?
    expect_rc 0
    [ "$(stat -c %a "$dir/s$mode.bin")" = "$mode" ] ||
      fail "$what: mode $mode is now $(stat -c %a "$dir/s$mode.bin")"
    expect_same "$dir/s$mode.bin" "$work/ref.surface"
  done
  chmod 700 "$work"
else
  skip "the user nobody cannot run $render here (setpriv, or a folder it cannot enter)"
fi

new_case "character device node c 1 3"
if make_node null 1 3; then
  run "${args[@]}" --surface null --fields null.fields
  expect_rc 0
  expect_type "$dir/null" "character special file"
  [ "$(stat -c '%t,%T' "$dir/null")" = 1,3 ] || fail "$what: the node changed"
  expect_same "$dir/null.fields" "$work/ref.fields"
  expect_listing "null null.fields "
else
  skip "no usable device node here: $(cat "$work/mknod.err")"
fi

new_case "character device node c 1 7 (always full)"
if make_node full 1 7; then
  echo old >"$dir/f.bin"
  run "${args[@]}" --fields f.bin --surface full
  expect_rc 1
  expect_message "cannot write 'full': No space left on device"
  expect_type "$dir/full" "character special file"
  expect_text "$dir/f.bin" old
  expect_listing "f.bin full "
else
  skip "no usable device node here: $(cat "$work/mknod.err")"
fi

new_case "second output on a full file system"
mkdir "$dir/ok" "$dir/tiny"
if mount -t tmpfs -o size=128k tarnel-test "$dir/tiny" 2>"$work/mount.err"; then
  mounted=$dir/tiny
  echo old >"$dir/ok/a.bin"
  echo old >"$dir/tiny/b.bin"
  run "${args[@]}" --surface ok/a.bin --fields tiny/b.bin
  expect_rc 1
  expect_message "cannot write 'tiny/b.bin': No space left on device"
  expect_text "$dir/ok/a.bin" old
  expect_text "$dir/tiny/b.bin" old
  expect_listing "a.bin " "$dir/ok"
  expect_listing "b.bin " "$dir/tiny"
  run "${args[@]}" --surface ok/a.bin --png tiny/p.png --scale 16
  expect_rc 1
  expect_message "cannot write 'tiny/p.png': No space left on device"
  expect_text "$dir/ok/a.bin" old
  expect_listing "b.bin " "$dir/tiny"
  umount "$dir/tiny" && mounted=""
else
  skip "cannot mount a tmpfs here: $(cat "$work/mount.err")"
fi

fi

echo "$cases cases, $failures failures"
[ "$failures" -eq 0 ] || exit 1
if [ -n "$skipped" ]; then
  echo "skipped:$skipped"
  exit 77
fi
exit 0
