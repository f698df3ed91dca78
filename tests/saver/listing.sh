#!/usr/bin/env bash
# `tarnel-saver --add-to-xscreensaver` on the file itself: created with the
# umask's mode where there was none, replaced whole with its mode kept, a
# symbolic link followed and kept, nothing left behind; and every file it
# cannot read with certainty, or that is no file, left exactly as it was,
# with one line on stderr and exit code 1.
#
# usage: listing.sh TARNEL_SAVER
set -euo pipefail

saver=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../lib/steps.sh
source "$(dirname "$0")/../lib/steps.sh"

# add HOME: runs the step with that home; sets `status`, `out`, `err`.
add() {
  status=0
  env -u DISPLAY HOME="$1" "$saver" --add-to-xscreensaver >"$work/out" 2>"$work/step.err" ||
    status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/step.err")
}
no_temporaries() { [ -z "$(find "$work" -name '.tarnel-*')" ]; }

# ---- a new file: the umask's mode.
mkdir "$work/new"
(umask 077 && add "$work/new" && [ "$status" -eq 0 ]) || fail "a new file: $(cat "$work/step.err")"
[ "$(stat -c %a "$work/new/.xscreensaver")" = 600 ] || fail "a new file under umask 077: mode $(stat -c %a "$work/new/.xscreensaver")"
grep -q '^programs:.*"Tarnel"  .*tarnel-saver --root' "$work/new/.xscreensaver" || fail "no entry in a new file"
step "new file: mode 600 under umask 077, $(cat "$work/new/.xscreensaver")"

# ---- an existing file: its mode and every other line kept.
mkdir "$work/old"
printf 'mode:\t\tone\nselected:\t5\n# by hand\ntimeout:\t0:10:00\n' >"$work/old/.xscreensaver"
chmod 640 "$work/old/.xscreensaver"
ln "$work/old/.xscreensaver" "$work/old/hardlink"
add "$work/old"
[ "$status" -eq 0 ] && [ -z "$err" ] || fail "an existing file: code $status, $err"
[ "$(stat -c %a "$work/old/.xscreensaver")" = 640 ] || fail "the mode went from 640 to $(stat -c %a "$work/old/.xscreensaver")"
[ "$(head -n 4 "$work/old/.xscreensaver")" = "$(printf 'mode:\t\tone\nselected:\t6\n# by hand\ntimeout:\t0:10:00')" ] ||
  fail "the other lines changed: $(cat "$work/old/.xscreensaver")"
[ "$(grep -c . "$work/old/hardlink")" -eq 4 ] || fail "the file was rewritten in place, not replaced"
no_temporaries || fail "a temporary file was left behind"
step "existing file: mode 640 kept, other lines kept, the selected system hack moved with the list; replaced whole"

# ---- as root (sudo with the user's HOME kept): the user's file stays the
# user's, owner and group, and root's own file keeps a group of another.
if [ "$(id -u)" -eq 0 ]; then
  for owner in 4242:4243 0:4244; do
    mkdir "$work/owned-$owner"
    printf 'mode:\t\tone\n' >"$work/owned-$owner/.xscreensaver"
    chown "$owner" "$work/owned-$owner/.xscreensaver"
    add "$work/owned-$owner"
    [ "$status" -eq 0 ] || fail "a file of $owner: code $status, $err"
    [ "$(stat -c %u:%g "$work/owned-$owner/.xscreensaver")" = "$owner" ] ||
      fail "a file of $owner is now $(stat -c %u:%g "$work/owned-$owner/.xscreensaver")'s"
  done
  step "as root: files of 4242:4243 and 0:4244 keep their owners and groups"
fi

# ---- a symbolic link (dotfiles kept elsewhere): followed, and stays a link.
mkdir "$work/linked" "$work/dotfiles"
printf 'mode:\t\trandom\n' >"$work/dotfiles/xscreensaver"
ln -s ../dotfiles/xscreensaver "$work/linked/.xscreensaver"
add "$work/linked"
[ "$status" -eq 0 ] && [ -L "$work/linked/.xscreensaver" ] || fail "a link: code $status, $err"
grep -q '"Tarnel"' "$work/dotfiles/xscreensaver" || fail "the link's file has no entry"
add "$work/linked"
[ "$status" -eq 0 ] && [[ "$out" == *"already lists it"* ]] || fail "once more: code $status, $out"
no_temporaries || fail "a temporary file was left behind"
step "symbolic link: its file got the entry, the link stays; once more: $out"

# ---- a file as xscreensaver-settings saves it: dialog-saved.xscreensaver was
# saved by XScreenSaver 6.06's own dialog under Xvfb, for a fresh home, after
# one click on "Blank After" +. Its list ends in "\n\" and an empty line;
# the entry goes after the last one and nothing else changes: one line more,
# no empty entry.
fixture="$(dirname "$0")/dialog-saved.xscreensaver"
mkdir "$work/saved"
cp "$fixture" "$work/saved/.xscreensaver"
add "$work/saved"
[ "$status" -eq 0 ] && [ -z "$err" ] || fail "a file the dialog saved: code $status, $err"
last=$(grep -n 'squirtorus --root' "$fixture" | cut -d: -f1)
entry=$(grep -F '"Tarnel"' "$work/saved/.xscreensaver" || true)
[ "$(diff "$fixture" "$work/saved/.xscreensaver" || true)" = "${last}a$((last + 1))
> $entry" ] && [[ "$entry" == *'"Tarnel"  '*'tarnel-saver --root'*'\n\' ]] ||
  fail "a file the dialog saved: not just the entry after its last one: $(diff "$fixture" "$work/saved/.xscreensaver")"
step "a file xscreensaver-settings saved: one line more, after its last entry: $entry"

# ---- a file the user made read-only: refused, and left as it was (the same
# file, the same bytes). Read from the mode bits and the owner, so root is
# refused too; root on another user's file goes by the owner's bits.
mkdir "$work/readonly"
printf 'mode:\t\tone\n' >"$work/readonly/.xscreensaver"
chmod 444 "$work/readonly/.xscreensaver"
cp "$work/readonly/.xscreensaver" "$work/before"
inode=$(stat -c %i "$work/readonly/.xscreensaver")
add "$work/readonly"
[ "$status" -eq 1 ] && [ -z "$out" ] &&
  [ "$err" = "tarnel-saver: $work/readonly/.xscreensaver: it is read-only; nothing changed" ] ||
  fail "a read-only file: code $status, stdout '$out', stderr '$err'"
[ "$(stat -c %i:%a "$work/readonly/.xscreensaver")" = "$inode:444" ] &&
  cmp -s "$work/before" "$work/readonly/.xscreensaver" || fail "a read-only file was replaced"
printf 'programs: "Tarnel" tarnel-saver --root \\n\n' >"$work/readonly/listed"
chmod 444 "$work/readonly/listed"
mv "$work/readonly/listed" "$work/readonly/.xscreensaver"
add "$work/readonly"
[ "$status" -eq 0 ] && [[ "$out" == *"already lists it"* ]] || fail "a read-only file that lists it: code $status, $err"
if [ "$(id -u)" -eq 0 ]; then
  printf 'mode:\t\tone\n' >"$work/readonly/.xscreensaver"
  chown nobody "$work/readonly/.xscreensaver"
  chmod 644 "$work/readonly/.xscreensaver"
  add "$work/readonly"
  [ "$status" -eq 0 ] && [ "$(stat -c %U:%a "$work/readonly/.xscreensaver")" = nobody:644 ] ||
    fail "root on another user's file: code $status, $err, $(stat -c %U:%a "$work/readonly/.xscreensaver")"
  printf 'mode:\t\tone\n' >"$work/readonly/.xscreensaver"
  chmod 444 "$work/readonly/.xscreensaver"
  add "$work/readonly"
  [ "$status" -eq 1 ] && [[ "$err" == *"it is read-only; nothing changed" ]] ||
    fail "root on another user's read-only file: code $status, $err"
  as="root, on its own file and another user's"
else
  as="$(id -un)"
fi
no_temporaries || fail "a temporary file was left behind"
step "a read-only file, as $as: $err"

# ---- left alone: what it cannot read with certainty, or is no file.
mkdir "$work/bad"
refused=(
  'programs: maze \n\nprograms: qix \n'
  'programs: "Tarnel tarnel-saver --root \n'
  'mode: one\nprograms: maze --root \\'
  'selected: first\n'
  'selected:\n'
  'selected:\t-\n'
)
for text in "${refused[@]}"; do
  printf '%b' "$text" >"$work/bad/.xscreensaver"
  cp "$work/bad/.xscreensaver" "$work/before"
  add "$work/bad"
  [ "$status" -eq 1 ] && [ -z "$out" ] && [ "$(wc -l <"$work/step.err")" -eq 1 ] ||
    fail "'$text': code $status, stdout '$out', stderr '$err'"
  cmp -s "$work/before" "$work/bad/.xscreensaver" || fail "'$text': the file changed"
done
printf 'mode: one\n\0\n' >"$work/bad/.xscreensaver"
add "$work/bad"
[ "$status" -eq 1 ] || fail "a NUL byte: code $status"
rm "$work/bad/.xscreensaver"
mkdir "$work/bad/.xscreensaver"
add "$work/bad"
[ "$status" -eq 1 ] && [ -d "$work/bad/.xscreensaver" ] || fail "a folder: code $status"
rmdir "$work/bad/.xscreensaver"
ln -s nowhere "$work/bad/.xscreensaver"
add "$work/bad"
[ "$status" -eq 1 ] && [ -L "$work/bad/.xscreensaver" ] && [ ! -e "$work/bad/nowhere" ] ||
  fail "a link to nothing: code $status"
no_temporaries || fail "a temporary file was left behind"
step "refused, file untouched, code 1 and one line each: $err"

add "$work/missing-folder"
[ "$status" -eq 1 ] && [ ! -e "$work/missing-folder" ] || fail "a missing home: code $status"
status=0
env -u HOME -u DISPLAY "$saver" --add-to-xscreensaver --root >/dev/null 2>"$work/step.err" || status=$?
[ "$status" -eq 2 ] || fail "with another option: code $status, not 2"
step "a missing home: code 1; with another option: code 2"

# ---- what the messages echo from outside stays one line the terminal only
# shows: a home whose name clears the screen and breaks the line, an
# argument that does the same.
add "$work/"$'\e[2J\ngone'
[ "$status" -eq 1 ] && [ "$(wc -l <"$work/step.err")" -eq 1 ] &&
  [[ "$err" == "tarnel-saver: $work/\x1b[2J\x0agone/.xscreensaver: "*"; nothing changed" ]] ||
  fail "a home with control bytes: code $status, '$err'"
status=0
env -u DISPLAY "$saver" --add-to-xscreensaver $'\e[2J\n\xc2\x9b31m' >/dev/null 2>"$work/step.err" ||
  status=$?
[ "$status" -eq 2 ] &&
  [ "$(cat "$work/step.err")" = "tarnel-saver: unexpected argument '\x1b[2J\x0a\xc2\x9b31m' (see --help)" ] ||
  fail "an argument with control bytes: code $status, '$(cat "$work/step.err")'"
step "control bytes quoted: $err"
echo "PASS"
