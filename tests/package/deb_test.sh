#!/usr/bin/env bash
# Builds the .deb with CPack and checks it as Debian would, without
# installing it: lintian (no error, no warning beyond the known one), the
# control fields, the files and their modes, the desktop entry, the copyright
# and changelog, the icons, stripped binaries, and the packaged tarnel-render
# run from the unpacked tree. tests/package/dpkg_install.sh installs it.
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
deb="$work/tarnel_${version}_${arch}.deb"
if [ ! -f "$deb" ]; then
  echo "FAIL: no $(basename "$deb"); CPack made:"; ls "$work"; exit 1
fi
echo "built $(basename "$deb") ($(stat -c %s "$deb") bytes)"

# Lintian: any error fails, and so does any warning not listed here with the
# reason it stays.
#   package-section-games-but-has-usr-bin: tarnel-render is a command-line
#   tool, not a game, so it belongs in /usr/bin beside the toy in /usr/games.
allowed_warnings='^(package-section-games-but-has-usr-bin)$'
lintian_out=$(lintian -I --fail-on error "$deb" 2>&1)
lintian_rc=$?
lintian_out=$(grep -v '^running with root privileges' <<<"$lintian_out")
echo "lintian (exit code $lintian_rc):"; sed 's/^/  /' <<<"$lintian_out"
[ "$lintian_rc" -eq 0 ] || fail "lintian exited with $lintian_rc"
while read -r level _ tag _; do
  case "$level" in
    E:) fail "lintian error: $tag" ;;
    W:) [[ "$tag" =~ $allowed_warnings ]] || fail "lintian warning not accounted for: $tag" ;;
  esac
done <<<"$lintian_out"

# Control fields: dpkg-shlibdeps must have found the libraries the programs link.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tarnel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)'"
depends=$(field Depends)
for lib in libc6 libsdl2-2.0-0 libpng16-16; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(field Description | wc -l)" -ge 3 ] || fail "no long description"

# The files, their owners and modes.
listing=$(dpkg-deb -c "$deb")
expected=(usr/games/tarnel usr/bin/tarnel-render
          usr/share/man/man6/tarnel.6.gz usr/share/man/man1/tarnel-render.1.gz
          usr/share/applications/tarnel.desktop
          usr/share/doc/tarnel/copyright usr/share/doc/tarnel/changelog.gz)
icon_sizes=(16 22 24 32 48 64 128 256)
for s in "${icon_sizes[@]}"; do expected+=("usr/share/icons/hicolor/${s}x$s/apps/tarnel.png"); done
if [ "$have_saver" = 1 ]; then
  expected+=(usr/share/man/man6/tarnel-saver.6.gz)
  grep -qE '\./usr/(libexec|lib)/xscreensaver/tarnel-saver$' <<<"$listing" ||
    fail "no tarnel-saver in XScreenSaver's hacks folder"
  grep -qE '\./usr/share/xscreensaver/config/[^/]+\.xml$' <<<"$listing" ||
    fail "no XML file in share/xscreensaver/config"
fi
for path in "${expected[@]}"; do
  grep -qE " \./$path\$" <<<"$listing" || fail "the package lacks /$path"
done
while read -r mode owner _ _ _ path; do
  [ "$owner" = root/root ] || fail "$path is owned by $owner"
  case "$mode" in
    d*) [ "$mode" = drwxr-xr-x ] || fail "folder $path has mode $mode" ;;
    -*) case "$path" in
          ./usr/games/*|./usr/bin/*|./usr/libexec/*|./usr/lib/xscreensaver/*)
            [ "$mode" = -rwxr-xr-x ] || fail "program $path has mode $mode" ;;
          *) [ "$mode" = -rw-r--r-- ] || fail "file $path has mode $mode" ;;
        esac ;;
    *) fail "unexpected entry $mode $path" ;;
  esac
done <<<"$listing"

tree="$work/tree"
dpkg-deb -x "$deb" "$tree"

for exe in "$tree/usr/games/tarnel" "$tree/usr/bin/tarnel-render"; do
  readelf -S "$exe" | grep -q '\.symtab' && fail "$exe is not stripped"
done

# The desktop entry: valid, a game, starts the toy, and says how to leave.
desktop="$tree/usr/share/applications/tarnel.desktop"
if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
  fail "desktop-file-validate: $out"
fi
grep -qx 'Exec=tarnel' "$desktop" || fail "desktop entry does not run tarnel"
grep -qE '^Categories=(.*;)?Game;' "$desktop" || fail "desktop entry is not in Game"
grep -qx 'Icon=tarnel' "$desktop" || fail "desktop entry does not name the icon"
grep -E '^Comment=' "$desktop" | grep -qi 'full-screen' || fail "Comment does not say full screen"
grep -E '^Comment=' "$desktop" | grep -q 'Escape' || fail "Comment does not say Escape quits"

# Icons: PNGs of their folder's size.
for s in "${icon_sizes[@]}"; do
  icon="$tree/usr/share/icons/hicolor/${s}x$s/apps/tarnel.png"
  [ -f "$icon" ] || continue
  [ "$(png_size "$icon")" = "${s}x$s" ] || fail "icon ${s}x$s is $(png_size "$icon")"
done

# The copyright names the licence of LICENSE, word for word.
copyright="$tree/usr/share/doc/tarnel/copyright"
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
licence_body() { sed -n '/^Permission is hereby granted/,$p' "$1" | sed 's/^ //; s/^\.$//'; }
copyright_body=$(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed -n '/^License:/,$p' |
                 tail -n +2 | sed 's/^ //; s/^\.$//')
[ -n "$copyright_body" ] && [ "$copyright_body" = "$(licence_body "$root/LICENSE")" ] ||
  fail "the licence text in copyright differs from LICENSE"

# The changelog's newest entry is this version.
zcat "$tree/usr/share/doc/tarnel/changelog.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
  fail "changelog's newest entry is $(dpkg-parsechangelog -l "$work/changelog" -S Version), not $version"

# The packaged, stripped tarnel-render is the built one.
out=$("$tree/usr/bin/tarnel-render" --version)
[ "$out" = "tarnel-render $version" ] || fail "packaged tarnel-render --version says '$out'"
"$tree/usr/bin/tarnel-render" --seed 5 --frames 40 --keys 0:P,20:W --surface "$work/packaged.bin"
"$build/render_cli/tarnel-render" --seed 5 --frames 40 --keys 0:P,20:W --surface "$work/built.bin"
cmp -s "$work/packaged.bin" "$work/built.bin" || fail "the packaged tarnel-render draws other bytes"

echo "$failures failed"
[ "$failures" -eq 0 ]
