#!/usr/bin/env bash
# Installs both .debs with apt into a minimal Debian of this machine's release
# (debootstrap --variant=minbase, from the mirror this machine's apt uses), as
# a new user would on a fresh system: runs the toy and the saver with no
# display, tarnel-render --version and a PNG, counts what apt pulls in for
# each package, then purges both. Then, with their dependencies still there,
# as one who installs them by hand: dpkg -i, each program from a user's PATH
# and each man page where man finds it, dpkg -r, and no file or folder of
# theirs left. Last the dependencies are purged too, and the system is as it
# was. Nothing of this touches this machine's own packages. Needs root and
# debootstrap, else it says so and reports itself skipped (exit code 77).
# The base system and apt's downloads are kept under BUILD_DIR/clean-system,
# so later runs download nothing that has not changed.
#   clean_install_test.sh BUILD_DIR VERSION HAVE_SAVER(0|1)
set -uo pipefail
build=$(cd "$1" && pwd) version=$2 have_saver=$3
source "$(dirname "$0")/lib.sh"
failures=0

skip() {
  echo "SKIP: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "the clean-system install needs root (debootstrap, chroot)"
command -v debootstrap >/dev/null 2>&1 || skip "debootstrap is not installed (apt install debootstrap)"

# This machine's release and the mirror its apt uses.
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$suite" ] || skip "/etc/os-release names no release"
sources=""
mirror=""
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  sources=/etc/apt/sources.list.d/debian.sources
  mirror=$(awk '/^URIs:/ {print $2; exit}' "$sources")
elif [ -f /etc/apt/sources.list ]; then
  sources=/etc/apt/sources.list
  mirror=$(awk '$1 == "deb" && $2 !~ /^\[/ {print $2; exit}' "$sources")
fi
[ -n "$mirror" ] || skip "no Debian mirror in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list"

cache="$build/clean-system"
mkdir -p "$cache/archives"
work=$(mktemp -d "$cache/run.XXXXXX")
root="$work/root"
cleanup() { rm -rf --one-file-system "$work"; }
trap cleanup EXIT
# A timeout's SIGTERM or a Ctrl-C still removes the unpacked system.
trap 'exit 143' TERM
trap 'exit 130' INT

arch=$(dpkg --print-architecture)
cpack_into "$build" DEB "$work"
debs=("$work/tarnel_${version}_$arch.deb" "$work/tarnel-render_${version}_$arch.deb")
for deb in "${debs[@]}"; do
  [ -f "$deb" ] || { echo "FAIL: CPack made no $(basename "$deb")"; exit 1; }
done

# The base system: made by debootstrap once and kept as a tar file, unpacked
# afresh for every run.
base="$cache/$suite-minbase-$arch.tar"
if [ -f "$base" ]; then
  echo "== [${SECONDS}s] the minimal $suite made by debootstrap before, unpacked into $root"
  mkdir -p "$root"
  if ! tar -C "$root" --numeric-owner -xpf "$base"; then
    rm -f "$base"
    echo "FAIL: could not unpack $base (removed: the next run makes it again)"
    exit 1
  fi
else
  echo "== [${SECONDS}s] debootstrap --variant=minbase $suite $mirror: a minimal Debian, made once"
  if ! debootstrap --variant=minbase --arch="$arch" "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1; then
    tail -20 "$work/debootstrap.log"
    echo "FAIL: debootstrap could not make $suite from $mirror"
    exit 1
  fi
  tar -C "$root" --numeric-owner -cf "$base.part" . && mv "$base.part" "$base" ||
    echo "could not keep the base system in $base; the next run makes it again"
fi

# apt inside: this machine's Debian sources, downloads kept for the next run.
rm -f "$root/etc/apt/sources.list"
cp "$sources" "$root/etc/apt/${sources#/etc/apt/}"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null
# A throw-away system: dpkg need not sync every file it unpacks.
cat >"$root/etc/apt/apt.conf.d/90keep-downloads" <<'EOF2'
APT::Keep-Downloaded-Packages "true";
DPkg::Options { "--force-unsafe-io"; };
EOF2
for f in "$cache"/archives/*.deb; do
  [ -e "$f" ] && { ln "$f" "$root/var/cache/apt/archives/" 2>/dev/null || cp "$f" "$root/var/cache/apt/archives/"; }
done
in_root() {
  chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/usr/local/games:/usr/games \
    HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
if ! in_root apt-get update -q >"$work/update.log" 2>&1; then
  tail -20 "$work/update.log"
  echo "FAIL: apt-get update in the clean system failed"
  exit 1
fi
# man, for the man pages where users look for them; part of the system the
# packages meet, not counted as theirs.
if ! in_root apt-get install -y --no-install-recommends man-db >"$work/man-db.log" 2>&1; then
  tail -20 "$work/man-db.log"
  echo "FAIL: apt-get install man-db in the clean system failed"
  exit 1
fi
installed_packages() { in_root dpkg-query -W -f='${db:Status-Status} ${Package}\n' | awk '$1 == "installed" {print $2}' | sort; }
installed_packages >"$work/before.txt"

# apt's own count and sizes: each package alone and both together on the
# clean system (asked and declined), then both installed, as a user would
# (recommends included). These are the figures of docs/packages.md.
apt_summary() {
  local new get disk
  new=$(sed -n 's/^[0-9]* upgraded, \([0-9]*\) newly installed.*/\1/p' "$1")
  get=$(sed -n 's/^Need to get \(.*\) of archives.*/\1/p' "$1")
  disk=$(sed -n 's/^After this operation, \(.*\) of additional disk space will be used.*/\1/p' "$1")
  echo "${new:-?} packages (itself included), ${get:-nothing} to download, ${disk:-no} more disk space"
}
for deb in "${debs[@]}"; do
  cp "$deb" "$root/tmp/"
  in_root apt-get install --assume-no "./tmp/$(basename "$deb")" >"$work/alone.log" 2>&1
  echo "$(dpkg-deb -f "$deb" Package) alone on the clean system: $(apt_summary "$work/alone.log")"
done
both=()
for deb in "${debs[@]}"; do both+=("./tmp/$(basename "$deb")"); done
in_root apt-get install --assume-no "${both[@]}" >"$work/both.log" 2>&1
echo "both together on the clean system: $(apt_summary "$work/both.log")"
for deb in "${debs[@]}"; do
  name=$(dpkg-deb -f "$deb" Package)
  echo "== [${SECONDS}s] apt install ./$(basename "$deb")"
  if in_root apt-get install -y "./tmp/$(basename "$deb")" >"$work/install-$name.log" 2>&1; then
    echo "$name: $(apt_summary "$work/install-$name.log")"
  else
    tail -30 "$work/install-$name.log"
    fail "apt install $name failed"
  fi
done
for f in "$root"/var/cache/apt/archives/*.deb; do
  [ -e "$cache/archives/${f##*/}" ] || cp "$f" "$cache/archives/"
done

user_path=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
[ "$(in_root env PATH=$user_path sh -c 'command -v tarnel')" = /usr/games/tarnel ] ||
  fail "tarnel is not /usr/games/tarnel on a user's PATH"

# The toy with no display (and, on a system without a desktop, no
# XDG_RUNTIME_DIR), as a new user first tries it: its own message and
# nothing else, exit code 0. It takes no options.
for args in "" "--help"; do
  # shellcheck disable=SC2086
  in_root env PATH=$user_path tarnel $args >/dev/null 2>"$work/toy.err"
  rc=$?
  echo "tarnel${args:+ $args} with no display: exit code $rc, said: $(tr '\n' ' ' <"$work/toy.err")"
  [ "$rc" -eq 0 ] || fail "tarnel${args:+ $args} with no display: exit code $rc"
  [ "$(cat "$work/toy.err")" = "Error: Couldn't create window!" ] ||
    fail "tarnel${args:+ $args} did not say just \"Error: Couldn't create window!\""
done

# The saver with no display: exit code 1 and one line.
if [ "$have_saver" = 1 ]; then
  in_root /usr/libexec/xscreensaver/tarnel-saver >/dev/null 2>"$work/saver.err"
  rc=$?
  echo "tarnel-saver with no display: exit code $rc, said: $(cat "$work/saver.err")"
  [ "$rc" -eq 1 ] || fail "tarnel-saver with no display: exit code $rc"
  [ "$(wc -l <"$work/saver.err")" -eq 1 ] && grep -q '^tarnel-saver: .*display' "$work/saver.err" ||
    fail "tarnel-saver with no display did not say so in one line"
fi

# tarnel-render: its version, and a PNG with the same bytes as the build's.
out=$(in_root tarnel-render --version 2>&1)
echo "tarnel-render --version: $out"
[ "$out" = "tarnel-render $version" ] || fail "tarnel-render --version says '$out'"
if in_root tarnel-render --seed 3 --frames 60 --keys 0:E --png /tmp/short.png --scale 2; then
  "$build/render_cli/tarnel-render" --seed 3 --frames 60 --keys 0:E --png "$work/built.png" --scale 2
  [ "$(png_size "$root/tmp/short.png")" = 512x512 ] || fail "the PNG is $(png_size "$root/tmp/short.png")"
  cmp -s "$root/tmp/short.png" "$work/built.png" || fail "the installed tarnel-render draws other bytes"
else
  fail "tarnel-render --png failed in the clean system"
fi

# Remove and purge: nothing of ours left, and with the dependencies apt pulled
# in removed again, the system as it was.
ours=()
for deb in "${debs[@]}"; do
  mapfile -t -O "${#ours[@]}" ours < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}')
done
mapfile -t our_dirs < <(for deb in "${debs[@]}"; do dpkg-deb -c "$deb"; done |
                        awk '$1 ~ /^d/ {d = substr($6, 2); sub(/\/$/, "", d); print d}' | sort -u)
package_status() { in_root dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null; }
# files_left WHEN: fails for each file of ours still in the system.
files_left() {
  local f
  left=0
  for f in "${ours[@]}"; do
    if [ -e "$root$f" ] || [ -L "$root$f" ]; then fail "$f is left after $1"; left=$((left + 1)); fi
  done
}
echo "== [${SECONDS}s] apt remove tarnel tarnel-render; dpkg --purge"
in_root apt-get remove -y tarnel tarnel-render >"$work/remove.log" 2>&1 || { tail -20 "$work/remove.log"; fail "apt remove failed"; }
# apt forgets a local package once removed; dpkg purges whatever is left of it.
in_root dpkg --purge tarnel tarnel-render >>"$work/remove.log" 2>&1 || { tail -20 "$work/remove.log"; fail "dpkg --purge failed"; }
for name in tarnel tarnel-render; do
  status=$(package_status "$name")
  case "$status" in ''|not-installed) ;; *) fail "$name is '$status' after the purge" ;; esac
done
files_left "the purge"

# By hand, the dependencies in place: dpkg -i, used from a user's PATH,
# dpkg -r. Folders the packages brought must go with them unless something
# else has put files in them since.
new_dirs=()
for d in "${our_dirs[@]}"; do [ -d "$root$d" ] || new_dirs+=("$d"); done
in_debs=()
for deb in "${debs[@]}"; do in_debs+=("/tmp/$(basename "$deb")"); done
echo "== [${SECONDS}s] dpkg -i ${in_debs[*]}"
if in_root dpkg -i "${in_debs[@]}" >"$work/dpkg-i.log" 2>&1; then
  for name in tarnel tarnel-render; do
    [ "$(package_status "$name")" = installed ] || fail "after dpkg -i $name is '$(package_status "$name")'"
  done
  from_path() { in_root env PATH=$user_path sh -c "command -v $1"; }
  [ "$(from_path tarnel-render)" = /usr/bin/tarnel-render ] ||
    fail "after dpkg -i, tarnel-render from PATH is '$(from_path tarnel-render)'"
  [ "$(from_path tarnel)" = /usr/games/tarnel ] || fail "after dpkg -i, tarnel from PATH is '$(from_path tarnel)'"
  out=$(in_root env PATH=$user_path tarnel-render --version 2>&1)
  [ "$out" = "tarnel-render $version" ] || fail "after dpkg -i, tarnel-render --version says '$out'"
  rm -f "$root/tmp/short.png"
  in_root env PATH=$user_path tarnel-render --seed 3 --frames 60 --keys 0:E --png /tmp/short.png --scale 2 &&
    cmp -s "$root/tmp/short.png" "$work/built.png" || fail "after dpkg -i, tarnel-render draws other bytes"
  pages=(1:tarnel-render 6:tarnel)
  [ "$have_saver" = 1 ] && pages+=(6:tarnel-saver)
  for p in "${pages[@]}"; do
    section=${p%%:*} page=${p#*:}
    where=$(in_root man -w "$page" 2>&1)
    [ "$where" = "/usr/share/man/man$section/$page.$section.gz" ] || fail "man -w $page: $where"
  done
  # At a width over 80 man-db keeps no formatted copy in /var/cache/man,
  # which would be left behind as a file named after ours.
  in_root env MANPAGER=cat MANWIDTH=100 man tarnel-render 2>/dev/null | grep -q -- '--version' ||
    fail "man tarnel-render does not show --version"
  in_root env PATH=$user_path tarnel >/dev/null 2>"$work/toy.err"
  rc=$?
  [ "$rc" -eq 0 ] && grep -qx "Error: Couldn't create window!" "$work/toy.err" ||
    fail "after dpkg -i, tarnel with no display: exit code $rc, said: $(cat "$work/toy.err")"
  echo "dpkg -i: both installed; from PATH, tarnel-render $out and a PNG of the build's bytes," \
       "man -w finds ${#pages[@]} pages, tarnel without a display exits 0"
else
  tail -30 "$work/dpkg-i.log"
  fail "dpkg -i of both packages failed"
fi
echo "== [${SECONDS}s] dpkg -r tarnel tarnel-render"
if in_root dpkg -r tarnel tarnel-render >"$work/dpkg-r.log" 2>&1; then
  for name in tarnel tarnel-render; do
    case "$(package_status "$name")" in
      ''|not-installed) ;;
      # With conffiles dpkg keeps "config-files" until a purge.
      config-files) in_root dpkg -P "$name" >>"$work/dpkg-r.log" 2>&1 || fail "dpkg -P $name failed" ;;
      *) fail "after dpkg -r $name is '$(package_status "$name")'" ;;
    esac
  done
  files_left "dpkg -r"
  for d in "${new_dirs[@]}"; do
    if [ -d "$root$d" ] && [ -z "$(ls -A "$root$d")" ]; then fail "empty folder $d is left after dpkg -r"; fi
  done
  echo "dpkg -r: ${#ours[@]} files of ours gone, $left left; ${#new_dirs[@]} folders they brought checked"
else
  tail -20 "$work/dpkg-r.log"
  fail "dpkg -r tarnel tarnel-render failed"
fi

echo "== [${SECONDS}s] apt autoremove --purge"
in_root apt-get autoremove --purge -y >>"$work/remove.log" 2>&1 || { tail -20 "$work/remove.log"; fail "apt autoremove failed"; }
files_left "the purge of the dependencies"
leftovers=$(find "$root" -xdev \( -path "$root/proc" -o -path "$root/tmp" \) -prune -o -iname '*tarnel*' -print)
[ -z "$leftovers" ] || fail "left after the purge: ${leftovers//$root/}"
installed_packages >"$work/after.txt"
if ! diff -u "$work/before.txt" "$work/after.txt" >"$work/packages.diff"; then
  fail "the installed packages differ from the base system's after the purge:"
  sed 's/^/    /' "$work/packages.diff"
fi
echo "${#ours[@]} files of ours installed and purged, $left left; $failures failed"
[ "$failures" -eq 0 ]
