#!/usr/bin/env bash
# Installs both .debs (tarnel, tarnel-render) into this machine with dpkg -i,
# uses them as a user would (from PATH: tarnel-render --version, a short
# render, man -w for each page, the toy without a display), removes them with
# dpkg -r and checks that no file of theirs is left. It changes the machine,
# so scripts/test.sh runs it as a stage of its own rather than from ctest;
# whatever happens, the packages are removed again before it exits. It
# refuses to run where either package is already installed, and never
# overwrites a file that is already there.
#   dpkg_install.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/lib.sh"
failures=0
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# dpkg has no lock timeout of its own: while another install holds its lock
# (apt on a shared machine), wait for it, up to 15 minutes.
run_dpkg() {
  local out attempt
  for attempt in $(seq 1 90); do
    if out=$($SUDO dpkg "$@" 2>&1); then
      echo "$out"
      return 0
    fi
    if ! grep -qiE 'lock(ed)? .*(another process|held)|is locked' <<<"$out"; then
      echo "$out"
      return 1
    fi
    [ "$attempt" = 1 ] && echo "dpkg is locked by another process; waiting"
    sleep 10
  done
  echo "$out"
  return 1
}

packages=(tarnel tarnel-render)
status() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null; }
present() { [ -n "$(status "$1")" ] && [ "$(status "$1")" != not-installed ]; }
for p in "${packages[@]}"; do
  if present "$p"; then
    echo "FAIL: a package named $p is already on this machine ($(status "$p"));" \
         "this test installs and removes its own: remove it first with dpkg -P $p"
    exit 1
  fi
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-dpkg.XXXXXX")
installed=0
cleanup() {
  local p
  for p in "${packages[@]}"; do
    if [ "$installed" = 1 ] && present "$p"; then
      echo "removing $p after a failure"
      run_dpkg -P "$p" >/dev/null || echo "FAIL: dpkg -P $p failed: remove it by hand"
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

cpack_into "$build" DEB "$work"
debs=()
for p in "${packages[@]}"; do
  deb="$work/${p}_${version}_$(dpkg --print-architecture).deb"
  [ -f "$deb" ] || { echo "FAIL: CPack made no $(basename "$deb")"; exit 1; }
  debs+=("$deb")
done

# What the packages hold, and which of their folders the machine already had.
mapfile -t files < <(for deb in "${debs[@]}"; do dpkg-deb -c "$deb"; done | awk '$1 !~ /^d/ {print substr($6, 2)}')
mapfile -t dirs < <(for deb in "${debs[@]}"; do dpkg-deb -c "$deb"; done | awk '$1 ~ /^d/ {print substr($6, 2)}' | sort -u)
for f in "${files[@]}"; do
  if [ -e "$f" ] || [ -L "$f" ]; then
    echo "FAIL: $f is already on this machine; the package would overwrite it"
    exit 1
  fi
done
new_dirs=()
for d in "${dirs[@]}"; do
  d=${d%/}
  [ -d "$d" ] || new_dirs+=("$d")
done

echo "== dpkg -i ${debs[*]##*/}"
installed=1
if ! run_dpkg -i "${debs[@]}"; then
  echo "FAIL: dpkg -i failed"
  exit 1
fi
for p in "${packages[@]}"; do
  [ "$(status "$p")" = installed ] || fail "after dpkg -i $p is '$(status "$p")'"
done

# A user's PATH, as Debian's /etc/profile gives it: /usr/games included.
user_path=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
from_path() { PATH=$user_path command -v "$1"; }
[ "$(from_path tarnel-render)" = /usr/bin/tarnel-render ] ||
  fail "tarnel-render from PATH is '$(from_path tarnel-render)'"
[ "$(from_path tarnel)" = /usr/games/tarnel ] || fail "tarnel from PATH is '$(from_path tarnel)'"

out=$(PATH=$user_path tarnel-render --version)
echo "tarnel-render --version: $out"
[ "$out" = "tarnel-render $version" ] || fail "tarnel-render --version says '$out'"

# A short render: the installed program draws the same bytes as the build's.
if (cd "$work" && PATH=$user_path tarnel-render --seed 3 --frames 60 --keys 0:E --png short.png --scale 2); then
  [ "$(png_size "$work/short.png")" = 512x512 ] || fail "the render is $(png_size "$work/short.png")"
  "$build/render_cli/tarnel-render" --seed 3 --frames 60 --keys 0:E --png "$work/built.png" --scale 2
  cmp -s "$work/short.png" "$work/built.png" || fail "the installed tarnel-render draws other bytes"
else
  fail "a short render failed"
fi

pages=(1:tarnel-render 6:tarnel)
dpkg -L tarnel | grep -q '/man6/tarnel-saver\.6\.gz$' && pages+=(6:tarnel-saver)
for p in "${pages[@]}"; do
  section=${p%%:*} page=${p#*:}
  where=$(man -w "$page" 2>&1)
  [ "$where" = "/usr/share/man/man$section/$page.$section.gz" ] || fail "man -w $page: $where"
  echo "man -w $page: $where"
done
MANPAGER=cat MANWIDTH=80 man tarnel-render 2>/dev/null | grep -q -- '--version' ||
  fail "man tarnel-render does not show --version"

# The toy, with no display: the message on stderr, exit code 0.
PATH=$user_path env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
  timeout 60 tarnel >/dev/null 2>"$work/toy.err"
rc=$?
echo "tarnel without a display: exit code $rc, said: $(cat "$work/toy.err")"
[ "$rc" -eq 0 ] || fail "tarnel without a display: exit code $rc"
grep -qx "Error: Couldn't create window!" "$work/toy.err" ||
  fail "tarnel without a display did not say \"Couldn't create window!\""

echo "== dpkg -r ${packages[*]}"
if run_dpkg -r "${packages[@]}"; then
  installed=0
  # Without conffiles dpkg forgets a package at once; with them it keeps
  # "config-files" until a purge.
  for p in "${packages[@]}"; do
    case "$(status "$p")" in
      ''|not-installed) ;;
      config-files) run_dpkg -P "$p" >/dev/null || fail "dpkg -P $p failed" ;;
      *) fail "after dpkg -r $p is '$(status "$p")'" ;;
    esac
  done
  for f in "${files[@]}"; do
    if [ -e "$f" ] || [ -L "$f" ]; then fail "$f is left after dpkg -r"; fi
  done
  # A folder that the package brought may stay only if something else has
  # put files in it since (an icon cache, another package).
  for d in "${new_dirs[@]}"; do
    if [ -d "$d" ] && [ -z "$(ls -A "$d")" ]; then fail "empty folder $d is left after dpkg -r"; fi
  done
else
  fail "dpkg -r ${packages[*]} failed"
fi

echo "${#files[@]} files installed and removed; $failures failed"
[ "$failures" -eq 0 ]
