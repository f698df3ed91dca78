#!/usr/bin/env bash
# tarnel-saver the way a new user meets it in XScreenSaver 6, on Xvfb, as an
# unprivileged user with a fresh home: installed with cmake --install, the
# settings file where the dialog reads settings files, then the one step
# that lists it (`tarnel-saver --add-to-xscreensaver`, run twice: the second
# changes nothing). In the real xscreensaver-settings, with the real daemon
# running: a click into the list of screensavers and "Tarnel" typed finds it
# listed by that name (the dialog's title names the selected one), the
# preview pane runs it with the daemon's --root and the pane's --window-id,
# and it keeps drawing the picture there; Return shows it full screen
# through the daemon, ended by -deactivate.
#
# The dialog reads settings files from one fixed folder; the test shows it
# ours there in a private mount namespace, so it needs root (and creates the
# unprivileged user `tarnel-test` if missing). Without root it reports itself
# skipped (exit code 77).
#
# usage: xscreensaver_settings.sh BUILD_DIR PICTURE_CHECK
set -euo pipefail

build=$1
check=$2
test_user=tarnel-test
config_dir=/usr/share/xscreensaver/config

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: needs root, to show the settings dialog our settings file in a private mount namespace"
  exit 77
fi
if [ -z "${TARNEL_PRIVATE_MOUNTS:-}" ]; then
  TARNEL_PRIVATE_MOUNTS=1 exec unshare --mount --propagation private -- bash "$0" "$@"
fi

work=$(mktemp -d)
dialog_pid=""
daemon_pid=""
run_uid=""
cleanup() {
  local pid i hacks=""
  # The hacks first, while the dialog and the daemon are there to reap them.
  if [ -n "$run_uid" ]; then
    hacks=$(our_hacks)
    for pid in $hacks; do kill -TERM "$pid" 2>/dev/null || true; done
    for i in $(seq 1 50); do [ -n "$(our_hacks)" ] || break; sleep 0.1; done
  fi
  [ -z "$dialog_pid" ] || kill "$dialog_pid" 2>/dev/null || true
  if [ -n "$daemon_pid" ]; then
    as_user xscreensaver-command -exit >/dev/null 2>&1 || true
    for i in $(seq 1 50); do kill -0 "$daemon_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$daemon_pid" 2>/dev/null || true
  fi
  # What the two left running, by the pids seen under them before.
  for pid in $hacks; do kill -KILL "$pid" 2>/dev/null || true; done
  stop_xvfb
  umount "$config_dir" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

ensure_test_user "$test_user"
run_uid=$(id -u "$test_user")
home="$work/home"
as_user() {
  setpriv --reuid="$test_user" --regid="$test_user" --clear-groups -- \
    env HOME="$home" DISPLAY="${DISPLAY:-}" "$@"
}
# The same in the background; $! is the program's own pid.
as_user_bg() {
  setpriv --reuid="$test_user" --regid="$test_user" --clear-groups -- \
    env HOME="$home" DISPLAY="${DISPLAY:-}" "$@" &
}
# Every tarnel-saver that this test's daemon or dialog started, zombies
# aside (another suite's run as the same user meanwhile).
our_hacks() {
  # shellcheck disable=SC2086
  [ -z "$daemon_pid$dialog_pid" ] || hacks_under $daemon_pid $dialog_pid
}

# ---- installed as users install it; the dialog sees the settings file.
chmod 755 "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" --component saver >"$work/install.log"
hack="$prefix/libexec/xscreensaver/tarnel-saver"
[ -x "$hack" ] || fail "cmake --install put no hack into libexec/xscreensaver"
mkdir "$work/config"
cp -a "$config_dir/." "$work/config/"
cp "$prefix/share/xscreensaver/config/tarnel-saver.xml" "$work/config/"
mount --bind "$work/config" "$config_dir"
step "installed $hack; $config_dir holds tarnel-saver.xml for this test only"

# ---- the user's step, in a fresh home.
mkdir "$home"
chown "$test_user:" "$home"
as_user "$hack" --add-to-xscreensaver >"$work/add.out" 2>"$work/add.err" ||
  fail "--add-to-xscreensaver: $(cat "$work/add.err")"
[ ! -s "$work/add.err" ] && [ "$(wc -l <"$work/add.out")" -eq 1 ] ||
  fail "--add-to-xscreensaver said more than one line: $(cat "$work/add.out" "$work/add.err")"
grep -qF "\"Tarnel\"  $hack --root" "$home/.xscreensaver" ||
  fail "~/.xscreensaver has no entry for it: $(cat "$home/.xscreensaver")"
[ "$(stat -c %U "$home/.xscreensaver")" = "$test_user" ] || fail "~/.xscreensaver is not the user's"
cp "$home/.xscreensaver" "$work/first"
as_user "$hack" --add-to-xscreensaver >"$work/again.out" 2>&1 || fail "a second run failed"
cmp -s "$work/first" "$home/.xscreensaver" || fail "a second run changed ~/.xscreensaver"
step "$(cat "$work/add.out"); again: $(cat "$work/again.out")"

start_xvfb 1280x1024
as_user_bg xscreensaver -no-splash >"$work/daemon.err" 2>&1
daemon_pid=$!
daemon_answers() { as_user xscreensaver-command -time >/dev/null 2>&1; }
wait_until "the daemon to answer" daemon_answers
as_user_bg xscreensaver-settings >"$work/dialog.err" 2>&1
dialog_pid=$!
dialog_titled() { xdotool search --name "^XScreenSaver: $1 Settings\$" >/dev/null 2>&1; }
dialog_shown() {
  local id
  for id in $(xdotool search --name '^XScreenSaver Settings Preview$' 2>/dev/null); do
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' && return 0
  done
  return 1
}
wait_until "the settings dialog" dialog_shown
step "xscreensaver and xscreensaver-settings run as $test_user on $DISPLAY"

# ---- the user looks for Tarnel: a click into the list, then its name. A
# dialog still busy starting may miss the keys: then the user tries again.
look_for_tarnel() {
  local i
  xdotool mousemove 150 300 click 1
  xdotool type --delay 40 Tarnel
  for i in $(seq 1 20); do
    dialog_titled Tarnel && return 0
    sleep 0.1
  done
  return 1
}
wait_until "the dialog to select \"Tarnel\"" look_for_tarnel
step "listed as \"Tarnel\": the dialog's title says \"XScreenSaver: Tarnel Settings\""

# ---- its preview.
preview_hack() {
  local pid
  for pid in $(our_hacks); do
    tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q -- '--window-id' || continue
    preview_pid=$pid
    preview_args=$(tr '\0' ' ' <"/proc/$pid/cmdline")
    return 0
  done
  return 1
}
wait_until "the preview to start tarnel-saver" preview_hack
[[ "$preview_args" == *--root* ]] || fail "the preview runs '$preview_args', without --root"
pane=$(sed -n 's/.*--window-id \(0x[0-9A-Fa-f]*\).*/\1/p' <<<"$preview_args")
xwininfo -id "$pane" | grep -q '"XScreenSaver Settings Preview"' ||
  fail "window $pane is not the dialog's preview pane"
read -r pane_width pane_height < <(xwininfo -id "$pane" |
  awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w, h }')
wait_until "the picture in the preview pane" shows_picture "$pane" "$pane_width" "$pane_height"
first=$(md5sum <"$work/shot.ppm")
moved() { shows_picture "$pane" "$pane_width" "$pane_height" && [ "$(md5sum <"$work/shot.ppm")" != "$first" ]; }
wait_until "the preview to move on" moved
kill -0 "$preview_pid" || fail "the preview's tarnel-saver has ended"
step "preview: '$preview_args' draws into the ${pane_width} x ${pane_height} pane and moves on: $stats"

# ---- Return: full screen, through the daemon.
xdotool key Return
full_screen() {
  local pid
  for pid in $(our_hacks); do
    [ "$pid" != "$preview_pid" ] || continue
    tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q -- '--window-id' && continue
    full_pid=$pid
    return 0
  done
  return 1
}
wait_until "the daemon to run tarnel-saver full screen" full_screen
root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
wait_until "the picture on the screen" shows_picture "$root" 1280 1024
as_user xscreensaver-command -deactivate >/dev/null 2>&1 || fail "xscreensaver-command -deactivate"
full_ended() { ! kill -0 "$full_pid" 2>/dev/null || [ "$(ps -o stat= -p "$full_pid" | cut -c1)" = Z ]; }
wait_until "the full-screen hack to end" full_ended
step "full screen: the daemon ran it (pid $full_pid), the screen showed the picture: $stats; -deactivate ended it"

if grep -q 'tarnel-saver:' "$work/daemon.err" "$work/dialog.err"; then
  fail "the hack complained: $(grep -h 'tarnel-saver:' "$work/daemon.err" "$work/dialog.err" | head -n 5)"
fi
step "nothing on the hack's stderr"
echo "PASS"
