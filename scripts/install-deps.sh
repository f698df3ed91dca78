#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again:
# apt skips what is already there, and the i386 architecture is added only once.
#   scripts/install-deps.sh            native build, tests, window tests
#   scripts/install-deps.sh --windows  also the mingw-w64 cross compilers (32- and 64-bit), Wine,
#                                      and a qemu-i386 recent enough to run the 32-bit Wine
#                                      where the kernel cannot (build/qemu-user, see run-i386.sh)
#   scripts/install-deps.sh --web      also Emscripten, node and npm, and Chromium for the page's tests
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

want_windows=0
want_web=0
for arg in "$@"; do
  case "$arg" in
    --windows) want_windows=1 ;;
    --web) want_web=1 ;;
    *) echo "install-deps.sh: unknown option '$arg'" >&2; exit 2 ;;
  esac
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

pkgs=(build-essential cmake ninja-build pkg-config
      libsdl2-dev libpng-dev libgtest-dev libbenchmark-dev
      clang libclang-rt-14-dev
      xvfb xdotool imagemagick x11-utils procps)
# Clips: FFmpeg's libraries to encode, its command-line tools to read them back in the tests.
pkgs+=(libavcodec-dev libavformat-dev libswscale-dev libavutil-dev ffmpeg)
# tarnel-saver: Xlib and MIT-SHM, and the XScreenSaver daemon its tests run.
pkgs+=(libx11-dev libxext-dev xscreensaver)
# Packaging: the icons drawn from their SVG, checking the .debs (lintian,
# desktop entry, AppStream metainfo) and installing them, here and into a
# fresh Debian made by debootstrap.
pkgs+=(librsvg2-bin lintian desktop-file-utils appstream man-db debootstrap)
pkgs+=(python3)  # the socket listener of the outputs test, the terminal of the clips' progress test
pkgs+=(time)     # GNU time: the peak memory that bench/clip_speed.sh prints
# zlib: compressed links in bench/link_length, and the reference the tests
# check our own DEFLATE decoder against (no program links it).
pkgs+=(zlib1g-dev)
# Mesa's software OpenGL: the toy's present path on screens without an SDL
# window surface (30-bit), tested under Xvfb.
pkgs+=(libgl1-mesa-dri)
if [ "$want_windows" -eq 1 ]; then
  pkgs+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64-win32 wine wine32:i386 wine64
         g++-multilib qemu-user)
  pkgs+=(unzip)  # lists and unpacks the Windows zips
  pkgs+=(icoutils)  # wrestool: the tests read the programs' resources back
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
fi

if [ "$want_web" -eq 1 ]; then
  # node-acorn: Emscripten's JavaScript passes need it (Emscripten depends on
  # it, but a node from elsewhere may be installed instead of Debian's).
  pkgs+=(emscripten nodejs node-acorn chromium)
  # Another node (such as NodeSource's) brings its own npm, which Debian's
  # npm package cannot be installed beside.
  command -v npm >/dev/null 2>&1 || pkgs+=(npm)
fi

missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-deps.sh: installing ${missing[*]}"
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# scripts/run-i386.sh needs qemu-i386 8.1 or later where the kernel runs no
# 32-bit x86 code: older ones take MAP_FIXED_NOREPLACE as a hint, and the
# 32-bit Wine cannot map its shared user data. Debian 12's own is 7.2, so its
# backport is fetched by apt (checked against the archive's signed index) and
# its one static program unpacked into the build tree. Nothing is installed
# system-wide and the machine's apt sources are left as they are.
fetch_qemu_i386() {
  local dest="$root/build/qemu-user" q major minor
  for q in "$dest/usr/bin/qemu-i386" "$(command -v qemu-i386 || true)"; do
    [ -n "$q" ] && [ -x "$q" ] || continue
    read -r major minor < <("$q" --version | sed -n '1s/^qemu-i386 version \([0-9]*\)\.\([0-9]*\).*/\1 \2/p') || continue
    if [ "$major" -gt 8 ] || { [ "$major" -eq 8 ] && [ "$minor" -ge 1 ]; }; then return 0; fi
  done
  local codename mirror apt
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [ -z "$codename" ]; then
    echo "install-deps.sh: no VERSION_CODENAME in /etc/os-release: cannot name the backports" \
         "suite to take qemu-user from" >&2
    return 1
  fi
  # The machine's own Debian mirror, as its sources name it.
  mirror=$(sed -n 's/^URIs: *\([^ ]*\/debian\)\/* *$/\1/p' /etc/apt/sources.list.d/debian.sources \
           2>/dev/null | head -n 1)
  mirror=${mirror:-http://deb.debian.org/debian}
  apt="$root/build/qemu-user.apt"
  rm -rf "$apt" "$dest"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources" "$apt/preferences"
  printf '%s\n' "Types: deb" "URIs: $mirror" "Suites: $codename-backports" "Components: main" \
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" >"$apt/sources/backports.sources"
  local opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt/sources"
              -o Dir::Etc::Preferences=/dev/null -o "Dir::Etc::PreferencesParts=$apt/preferences"
              -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
              -o APT::Sandbox::User="$(id -un)")
  echo "install-deps.sh: fetching qemu-user from $codename-backports into build/qemu-user"
  apt-get "${opts[@]}" update -qq
  (cd "$apt" && apt-get "${opts[@]}" download -qq "qemu-user/$codename-backports")
  mkdir -p "$dest"
  dpkg-deb --fsys-tarfile "$apt"/qemu-user_*.deb | tar -x -C "$dest" ./usr/bin/qemu-i386
  rm -rf "$apt"
  "$dest/usr/bin/qemu-i386" --version | head -n 1
}
if [ "$want_windows" -eq 1 ]; then
  fetch_qemu_i386
fi
