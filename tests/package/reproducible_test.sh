#!/usr/bin/env bash
# Two package builds of the same sources, from two clean copies of the
# checkout at different paths, under different umasks, time zones and
# locales, must give byte-identical .debs, every file dated by the
# changelog's newest entry.
#   reproducible_test.sh SOURCE_DIR VERSION
set -uo pipefail
src=$(cd "$1" && pwd) version=$2
source "$(dirname "$0")/lib.sh"
failures=0

if ! git -C "$src" rev-parse --show-toplevel >/dev/null 2>&1; then
  echo "SKIP: $src is not a git checkout, so there is no clean copy of it to build"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-repro.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

arch=$(dpkg --print-architecture)
packages=(tarnel tarnel-render)
# The files a checkout has: tracked ones and new ones not ignored, as they
# are in the working tree.
copy_checkout() {
  mkdir -p "$1"
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
     xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
     tar --null -T - -cf -) | tar -xf - -C "$1"
}

# build_packages NAME DIR UMASK TZ LANG
build_packages() {
  local name=$1 dir=$2
  copy_checkout "$dir"
  (
    umask "$3"
    export TZ=$4 LANG=$5 LC_ALL=$5
    unset SOURCE_DATE_EPOCH
    cd "$dir" &&
      cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_TESTS=OFF &&
      cmake --build build -j 2 --target tarnel tarnel-render tarnel-saver tarnel-package-files &&
      cpack --config build/CPackConfig.cmake -G DEB -B "$work/$name"
  ) >"$work/$name.log" 2>&1 || { tail -30 "$work/$name.log"; echo "FAIL: build $name failed"; exit 1; }
  echo "build $name done in $dir"
}
build_packages one "$work/one" 022 UTC C.UTF-8
build_packages two "$work/a longer path/two" 002 Pacific/Kiritimati C

expected_date=$(dpkg-parsechangelog -l "$src/packaging/debian/changelog" -S Timestamp)
for p in "${packages[@]}"; do
  deb="${p}_${version}_$arch.deb"
  a="$work/one/$deb" b="$work/two/$deb"
  if [ ! -f "$a" ] || [ ! -f "$b" ]; then
    fail "$deb was not built twice"; continue
  fi
  if cmp -s "$a" "$b"; then
    echo "$deb: the two builds are byte-identical ($(stat -c %s "$a") bytes, sha256 $(sha256sum <"$a" | cut -c1-16)...)"
  else
    fail "$deb differs between the two builds"
    # Where: which member, and which files in it.
    for m in control.tar.gz data.tar.gz; do
      mkdir -p "$work/x1/$p" "$work/x2/$p"
      (cd "$work/x1/$p" && ar x "$a" "$m" 2>/dev/null)
      (cd "$work/x2/$p" && ar x "$b" "$m" 2>/dev/null)
      cmp -s "$work/x1/$p/$m" "$work/x2/$p/$m" ||
        diff <(tar -tvzf "$work/x1/$p/$m") <(tar -tvzf "$work/x2/$p/$m") | sed "s/^/    $m: /" | head -20
    done
    dpkg-deb -x "$a" "$work/x1/$p/tree"; dpkg-deb -x "$b" "$work/x2/$p/tree"
    diff -r "$work/x1/$p/tree" "$work/x2/$p/tree" | sed 's/^/    /' | head -20
  fi
  # Every file carries the changelog's date.
  want=$(TZ=UTC date -d "@$expected_date" '+%Y-%m-%d %H:%M:%S')
  dates=$(dpkg-deb --fsys-tarfile "$a" | TZ=UTC tar -tv --full-time | awk '{print $4 " " $5}' | sort -u)
  [ "$dates" = "$want" ] || fail "$deb: its files are not all dated $want, the changelog's date: $dates"
done

echo "$failures failed"
[ "$failures" -eq 0 ]
