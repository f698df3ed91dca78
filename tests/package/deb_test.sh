#!/usr/bin/env bash
# Builds the two .debs with CPack and checks them as Debian would, without
# installing them: lintian --pedantic (no error, no warning, no hardening or
# unneeded-section tag), the control fields and the dependencies each
# package's own programs need, the files and their modes (together exactly
# what the install rules install), binaries hardened and stripped the way
# Debian strips, the desktop entry, AppStream metainfo, icons, the
# documentation folders, and the packaged programs run from the unpacked
# trees. tests/package/clean_install_test.sh installs them into a fresh
# Debian, with apt and with dpkg.
#   deb_test.sh BUILD_DIR VERSION HAVE_SAVER(0|1)
set -uo pipefail
build=$(cd "$1" && pwd) version=$2 have_saver=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/lib.sh"
failures=0
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT

arch=$(dpkg --print-architecture)
cpack_into "$build" DEB "$work"
toy_deb="$work/tarnel_${version}_${arch}.deb"
render_deb="$work/tarnel-render_${version}_${arch}.deb"
made=$(cd "$work" && ls ./*.deb 2>/dev/null | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$made" = "$(basename "$render_deb") $(basename "$toy_deb") " ] ||
  { echo "FAIL: CPack made '$made', not $(basename "$toy_deb") and $(basename "$render_deb")"; exit 1; }
for deb in "$toy_deb" "$render_deb"; do
  echo "built $(basename "$deb") ($(stat -c %s "$deb") bytes, Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB)"
done

# Lintian, pedantic and with its informational tags: no error, no warning,
# and none of the tags that say a binary lacks Debian's hardening or carries
# sections dh_strip removes. Other informational tags are shown, not fatal.
lintian_out=$(lintian -I --pedantic --fail-on error,warning "$toy_deb" "$render_deb" 2>&1)
lintian_rc=$?
lintian_out=$(grep -v '^running with root privileges' <<<"$lintian_out")
echo "lintian -I --pedantic (exit code $lintian_rc):"; sed 's/^/  /' <<<"${lintian_out:-(no tags)}"
[ "$lintian_rc" -eq 0 ] || fail "lintian exited with $lintian_rc"
while read -r level _ tag _; do
  case "$level:$tag" in
    E:*) fail "lintian error: $tag" ;;
    W:*) fail "lintian warning: $tag" ;;
    *:hardening-*|*:binary-has-unneeded-section) fail "lintian: $tag" ;;
  esac
done <<<"$lintian_out"

# Control fields. Each package depends on the libraries its own programs
# link, as dpkg-shlibdeps found them, and on nothing of the other's.
field() { dpkg-deb -f "$1" "$2"; }
has_dep() { grep -qE "(^|, )$2( |,|$)" <<<"$(field "$1" Depends)"; }
check_fields() {
  local deb=$1 package=$2 section=$3
  [ "$(field "$deb" Package)" = "$package" ] || fail "Package is '$(field "$deb" Package)', not $package"
  [ "$(field "$deb" Version)" = "$version" ] || fail "$package: Version is '$(field "$deb" Version)'"
  [ "$(field "$deb" Section)" = "$section" ] || fail "$package: Section is '$(field "$deb" Section)'"
  [ "$(field "$deb" Architecture)" = "$arch" ] || fail "$package: Architecture '$(field "$deb" Architecture)'"
  [[ "$(field "$deb" Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
    fail "$package: Maintainer '$(field "$deb" Maintainer)'"
  [ "$(field "$deb" Description | wc -l)" -ge 4 ] || fail "$package: no long description"
}
check_fields "$toy_deb" tarnel games
check_fields "$render_deb" tarnel-render graphics

# Every field that has a source text reads back as exactly that text: the
# description files as dpkg shows them (synopsis, then each line indented by
# one space), the maintainer as the build was configured. Lintian passes a
# description whose quotes CMake turned into list separators, so this
# compares byte for byte.
maintainer=$(sed -n 's/^TARNEL_PACKAGE_MAINTAINER:[A-Z]*=//p' "$build/CMakeCache.txt")
as_control() { head -n 1 "$1"; tail -n +2 "$1" | sed 's/^/ /'; }
# deb | field | the text it must hold
while IFS='|' read -r deb name want; do
  got=$(field "$deb" "$name")
  if [ "$got" != "$want" ]; then
    fail "$(basename "$deb"): $name reads back other than its source:"
    diff <(echo "$want") <(echo "$got") | sed 's/^/    /'
  fi
done <<EOF
$toy_deb|Package|tarnel
$toy_deb|Section|games
$toy_deb|Priority|optional
$toy_deb|Suggests|xscreensaver
$toy_deb|Maintainer|$maintainer
$render_deb|Package|tarnel-render
$render_deb|Section|graphics
$render_deb|Priority|optional
$render_deb|Maintainer|$maintainer
EOF
for pair in "$toy_deb:tarnel" "$render_deb:tarnel-render"; do
  deb=${pair%%:*} package=${pair#*:}
  want=$(as_control "$root/packaging/debian/$package.description")
  got=$(field "$deb" Description)
  if [ "$got" != "$want" ]; then
    fail "$package: Description reads back other than packaging/debian/$package.description:"
    diff <(echo "$want") <(echo "$got") | sed 's/^/    /'
  fi
done
for lib in libc6 libsdl2-2.0-0 libx11-6 libxext6; do
  has_dep "$toy_deb" "$lib" || fail "tarnel does not depend on $lib: $(field "$toy_deb" Depends)"
done
for lib in libc6 libpng16-16 'libavcodec[0-9]+' 'libavformat[0-9]+' 'libswscale[0-9]+'; do
  has_dep "$render_deb" "$lib" || fail "tarnel-render does not depend on $lib: $(field "$render_deb" Depends)"
done
for lib in 'libav[a-z]*[0-9]+' 'libswscale[0-9]+' libpng16-16; do
  has_dep "$toy_deb" "$lib" && fail "tarnel depends on $lib, which only tarnel-render needs"
done
has_dep "$render_deb" libsdl2-2.0-0 && fail "tarnel-render depends on SDL2, which only the toy needs"
[ "$(field "$toy_deb" Suggests)" = xscreensaver ] || fail "tarnel suggests '$(field "$toy_deb" Suggests)'"
# What each holds, in its description.
toy_description=$(field "$toy_deb" Description | tr '\n' ' ')
render_description=$(field "$render_deb" Description | tr '\n' ' ')
for word in screensaver tarnel-saver XScreenSaver tarnel-render Escape \
            "tarnel-saver --add-to-xscreensaver"; do
  grep -q -- "$word" <<<"$toy_description" || fail "tarnel's description does not mention $word"
done
for word in PNG clip FFmpeg seed 'package tarnel'; do
  grep -q -- "$word" <<<"$render_description" || fail "tarnel-render's description does not mention $word"
done

# The files, their owners and modes.
toy_files=(usr/games/tarnel usr/share/man/man6/tarnel.6.gz
           usr/share/applications/tarnel.desktop
           usr/share/metainfo/org.example.tarnel.metainfo.xml
           usr/share/icons/hicolor/scalable/apps/tarnel.svg
           usr/share/doc/tarnel/README usr/share/doc/tarnel/copyright usr/share/doc/tarnel/changelog.gz)
icon_sizes=(16 22 24 32 48 64 128 256)
for s in "${icon_sizes[@]}"; do toy_files+=("usr/share/icons/hicolor/${s}x$s/apps/tarnel.png"); done
if [ "$have_saver" = 1 ]; then
  toy_files+=(usr/libexec/xscreensaver/tarnel-saver usr/share/xscreensaver/config/tarnel-saver.xml
              usr/share/man/man6/tarnel-saver.6.gz)
fi
render_files=(usr/bin/tarnel-render usr/share/man/man1/tarnel-render.1.gz
              usr/share/doc/tarnel-render/README usr/share/doc/tarnel-render/copyright
              usr/share/doc/tarnel-render/changelog.gz)
check_listing() {
  local deb=$1 package=$2; shift 2
  local listing files
  listing=$(dpkg-deb -c "$deb")
  files=$(awk '$1 !~ /^d/ {print substr($6, 3)}' <<<"$listing" | LC_ALL=C sort)
  if [ "$files" != "$(printf '%s\n' "$@" | LC_ALL=C sort)" ]; then
    fail "$package holds other files than expected:"
    diff <(printf '%s\n' "$@" | LC_ALL=C sort) <(echo "$files") | sed 's/^/    /'
  fi
  local mode owner path
  while read -r mode owner _ _ _ path; do
    [ "$owner" = root/root ] || fail "$path is owned by $owner"
    case "$mode" in
      d*) [ "$mode" = drwxr-xr-x ] || fail "folder $path has mode $mode" ;;
      -*) case "$path" in
            ./usr/games/*|./usr/bin/*|./usr/libexec/*)
              [ "$mode" = -rwxr-xr-x ] || fail "program $path has mode $mode" ;;
            *) [ "$mode" = -rw-r--r-- ] || fail "file $path has mode $mode" ;;
          esac ;;
      *) fail "unexpected entry $mode $path" ;;
    esac
  done <<<"$listing"
}
check_listing "$toy_deb" tarnel "${toy_files[@]}"
check_listing "$render_deb" tarnel-render "${render_files[@]}"

# Together the packages hold every file the install rules install: a rule
# that names no package's component would otherwise be left out silently.
if DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >"$work/stage.log" 2>&1; then
  installed=$(cd "$work/stage" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
  packaged=$(printf '%s\n' "${toy_files[@]}" "${render_files[@]}" | LC_ALL=C sort)
  [ "$installed" = "$packaged" ] ||
    { fail "the packages and the install rules differ:"; diff <(echo "$packaged") <(echo "$installed") | sed 's/^/    /'; }
else
  cat "$work/stage.log"; fail "cmake --install failed"
fi

toy_tree="$work/tarnel" render_tree="$work/tarnel-render"
dpkg-deb -x "$toy_deb" "$toy_tree"
dpkg-deb -x "$render_deb" "$render_tree"

# Hardened and stripped as Debian builds and strips: full RELRO (BIND_NOW),
# the stack protector and fortified calls in use, no symbol table, no
# .comment or .note section.
programs=("$toy_tree/usr/games/tarnel" "$render_tree/usr/bin/tarnel-render")
[ "$have_saver" = 1 ] && programs+=("$toy_tree/usr/libexec/xscreensaver/tarnel-saver")
for exe in "${programs[@]}"; do
  name=${exe#"$work"/}
  sections=$(readelf -SW "$exe" | awk '/^ *\[ *[0-9]+\]/ {sub(/^ *\[ *[0-9]+\] */, ""); print $1}')
  for s in .symtab .comment .note; do
    grep -qx -- "$s" <<<"$sections" && fail "$name has a $s section"
  done
  readelf -lW "$exe" | grep -q GNU_RELRO || fail "$name has no RELRO segment"
  readelf -dW "$exe" | grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || fail "$name is not bound at start-up (BIND_NOW)"
  dynsyms=$(readelf --dyn-syms -W "$exe")
  grep -q '__stack_chk_fail' <<<"$dynsyms" || fail "$name does not use the stack protector"
  grep -qE '__[a-z_]+_chk(@|$| )' <<<"$dynsyms" || fail "$name calls no fortified function"
done

# The desktop entry: valid, a game, starts the toy by its installed path, and
# says how to leave.
desktop="$toy_tree/usr/share/applications/tarnel.desktop"
if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
  fail "desktop-file-validate: $out"
fi
grep -qx 'Exec=/usr/games/tarnel' "$desktop" || fail "desktop entry does not run /usr/games/tarnel: $(grep ^Exec= "$desktop")"
grep -qE '^Categories=(.*;)?Game;' "$desktop" || fail "desktop entry is not in Game"
grep -qx 'Icon=tarnel' "$desktop" || fail "desktop entry does not name the icon"
grep -E '^Comment=' "$desktop" | grep -qi 'full-screen' || fail "Comment does not say full screen"
grep -E '^Comment=' "$desktop" | grep -q 'Escape' || fail "Comment does not say Escape quits"

# AppStream: valid, naming the desktop entry, the icon and this release.
metainfo="$toy_tree/usr/share/metainfo/org.example.tarnel.metainfo.xml"
if ! out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1); then
  fail "appstreamcli validate: $out"
fi
grep -q '<id>org.example.tarnel</id>' "$metainfo" || fail "metainfo's id is not its file name's"
grep -q '<launchable type="desktop-id">tarnel.desktop</launchable>' "$metainfo" ||
  fail "metainfo does not launch tarnel.desktop"
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"" "$metainfo" ||
  fail "metainfo names no release $version"

# Icons: the SVG and PNGs of their folders' sizes, each a picture with dark
# and bright parts that still holds at 16 px, not a block of one colour.
svg="$toy_tree/usr/share/icons/hicolor/scalable/apps/tarnel.svg"
python3 -c 'import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' "$svg" ||
  fail "tarnel.svg is not an SVG document"
for s in "${icon_sizes[@]}"; do
  icon="$toy_tree/usr/share/icons/hicolor/${s}x$s/apps/tarnel.png"
  [ -f "$icon" ] || continue
  [ "$(png_size "$icon")" = "${s}x$s" ] || fail "icon ${s}x$s is $(png_size "$icon")"
  # Shares of dark and of bright pixels, in per cent, over the opaque ones.
  read -r dark bright < <(convert "$icon" -background black -alpha remove -colorspace Gray -depth 8 txt:- |
    awk -F'[(),]' 'NR > 1 { n++; if ($3 < 64) d++; if ($3 > 110) b++ } END { printf "%d %d\n", 100*d/n, 100*b/n }')
  [ "${dark:-0}" -ge 15 ] && [ "${bright:-0}" -ge 15 ] ||
    fail "icon ${s}x$s is not a picture: ${dark:-?} % dark, ${bright:-?} % bright pixels"
done

# Each package's documentation: a guide, the copyright naming the licence of
# LICENSE word for word, the changelog whose newest entry is this version.
licence_body() { sed -n '/^Permission is hereby granted/,$p' "$1" | sed 's/^ //; s/^\.$//'; }
for pair in "tarnel:$toy_tree" "tarnel-render:$render_tree"; do
  package=${pair%%:*} tree=${pair#*:}
  doc="$tree/usr/share/doc/$package"
  [ "$(wc -l <"$doc/README")" -ge 10 ] && grep -q "$package" "$doc/README" || fail "$package's README is no guide"
  head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$package: copyright is not in the machine-readable format"
  copyright_body=$(sed -n '/^License: Expat$/,$p' "$doc/copyright" | tail -n +2 | sed -n '/^License:/,$p' |
                   tail -n +2 | sed 's/^ //; s/^\.$//')
  [ -n "$copyright_body" ] && [ "$copyright_body" = "$(licence_body "$root/LICENSE")" ] ||
    fail "$package: the licence text in copyright differs from LICENSE"
  zcat "$doc/changelog.gz" >"$work/changelog"
  [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
    fail "$package: changelog's newest entry is $(dpkg-parsechangelog -l "$work/changelog" -S Version), not $version"
done

# The packaged, stripped programs are the built ones.
out=$("$render_tree/usr/bin/tarnel-render" --version)
[ "$out" = "tarnel-render $version" ] || fail "packaged tarnel-render --version says '$out'"
"$render_tree/usr/bin/tarnel-render" --seed 5 --frames 40 --keys 0:P,20:W --surface "$work/packaged.bin"
"$build/render_cli/tarnel-render" --seed 5 --frames 40 --keys 0:P,20:W --surface "$work/built.bin"
cmp -s "$work/packaged.bin" "$work/built.bin" || fail "the packaged tarnel-render draws other bytes"
if [ "$have_saver" = 1 ]; then
  out=$("$toy_tree/usr/libexec/xscreensaver/tarnel-saver" --version)
  [ "$out" = "tarnel-saver $version" ] || fail "packaged tarnel-saver --version says '$out'"
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
