#!/usr/bin/env bash
# `cmake --install` into a prefix of our own: every file lands under it in
# Debian's layout (the toy in games/), with the modes a package needs, and the
# installed tarnel-render runs from there. Also with DESTDIR, as packagers use.
#   install_prefix_test.sh BUILD_DIR VERSION HAVE_SAVER(0|1)
set -uo pipefail
build=$(cd "$1" && pwd) version=$2 have_saver=$3
source "$(dirname "$0")/lib.sh"
failures=0
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

expected="bin/tarnel-render
games/tarnel
share/applications/tarnel.desktop
share/doc/tarnel-render/README
share/doc/tarnel-render/changelog.gz
share/doc/tarnel-render/copyright
share/doc/tarnel/README
share/doc/tarnel/changelog.gz
share/doc/tarnel/copyright
share/icons/hicolor/128x128/apps/tarnel.png
share/icons/hicolor/16x16/apps/tarnel.png
share/icons/hicolor/22x22/apps/tarnel.png
share/icons/hicolor/24x24/apps/tarnel.png
share/icons/hicolor/256x256/apps/tarnel.png
share/icons/hicolor/32x32/apps/tarnel.png
share/icons/hicolor/48x48/apps/tarnel.png
share/icons/hicolor/64x64/apps/tarnel.png
share/icons/hicolor/scalable/apps/tarnel.svg
share/man/man1/tarnel-render.1.gz
share/man/man6/tarnel.6.gz
share/metainfo/org.example.tarnel.metainfo.xml"

# check_tree WHAT DIR EXEC: the files under DIR, installed for the prefix
# whose desktop entry starts the toy as EXEC.
check_tree() {
  local what=$1 prefix=$2 exec=$3 files
  # The saver's files are its own rules' business; the man page is ours.
  files=$(cd "$prefix" && find . -type f | sed 's|^\./||' | grep -v -e xscreensaver -e tarnel-saver | LC_ALL=C sort)
  if [ "$files" != "$(LC_ALL=C sort <<<"$expected")" ]; then
    fail "$what: installed files differ from the expected ones:"
    diff <(LC_ALL=C sort <<<"$expected") <(echo "$files") | sed 's/^/    /'
  fi
  if [ "$have_saver" = 1 ] && [ ! -f "$prefix/share/man/man6/tarnel-saver.6.gz" ]; then
    fail "$what: no tarnel-saver(6)"
  fi
  local exe
  for exe in "$prefix/games/tarnel" "$prefix/bin/tarnel-render"; do
    [ -x "$exe" ] || fail "$what: $exe is not executable"
  done
  local bad
  bad=$(find "$prefix" -type f ! -path '*/games/*' ! -path '*/bin/*' ! -path '*xscreensaver*' ! -perm 644)
  [ -z "$bad" ] || fail "$what: files not 0644: $bad"
  local out
  out=$("$prefix/bin/tarnel-render" --version)
  [ "$out" = "tarnel-render $version" ] || fail "$what: tarnel-render --version says '$out'"
  gzip -t "$prefix/share/man/man6/tarnel.6.gz" || fail "$what: tarnel.6.gz is not gzip"
  local desktop=$prefix/share/applications/tarnel.desktop
  grep -qxF "Exec=$exec" "$desktop" || fail "$what: the desktop entry says $(grep '^Exec=' "$desktop"), not Exec=$exec"
  local out_validate
  out_validate=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out_validate" ] ||
    fail "$what: desktop-file-validate: $out_validate"
  [ "$(png_size "$prefix/share/icons/hicolor/32x32/apps/tarnel.png")" = 32x32 ] ||
    fail "$what: the 32x32 icon is $(png_size "$prefix/share/icons/hicolor/32x32/apps/tarnel.png")"
}

# --version: one line on stdout, nothing on stderr, exit code 0; it does not
# make a bad command line good.
render="$build/render_cli/tarnel-render"
out=$("$render" --version 2>"$work/err")
rc=$?
[ "$rc" -eq 0 ] && [ "$out" = "tarnel-render $version" ] && [ ! -s "$work/err" ] ||
  fail "tarnel-render --version: exit code $rc, stdout '$out', stderr '$(cat "$work/err")'"
for args in "--version --bogus" "--seed x --version"; do
  # shellcheck disable=SC2086
  "$render" $args >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" -eq 2 ] && [ ! -s "$work/out" ] || fail "tarnel-render $args: exit code $rc, stdout '$(cat "$work/out")'"
done

prefix="$work/prefix with space"
if cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  # A path with a space is quoted in the desktop entry.
  check_tree "--prefix" "$prefix" "\"$prefix/games/tarnel\""
else
  cat "$work/install.log"; fail "cmake --install --prefix failed"
fi

if DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/tarnel >"$work/stage.log" 2>&1; then
  check_tree "DESTDIR" "$work/stage/opt/tarnel" /opt/tarnel/games/tarnel
  [ -z "$(ls -A "$work/stage" | grep -vx opt)" ] || fail "DESTDIR: files outside the prefix"
else
  cat "$work/stage.log"; fail "cmake --install with DESTDIR failed"
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
