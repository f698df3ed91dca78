#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again:
# apt skips what is already there, and the i386 architecture is added only once.
#   scripts/install-deps.sh            native build, tests, window tests
#   scripts/install-deps.sh --windows  also the mingw-w64 cross compilers (32- and 64-bit) and Wine
#   scripts/install-deps.sh --web      also Emscripten, node and npm, and Chromium for the page's tests
set -euo pipefail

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
# Mesa's software OpenGL: the toy's present path on screens without an SDL
# window surface (30-bit), tested under Xvfb.
pkgs+=(libgl1-mesa-dri)
if [ "$want_windows" -eq 1 ]; then
  pkgs+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64-win32 wine wine32:i386 wine64
         g++-multilib qemu-user)
  pkgs+=(unzip)  # lists and unpacks the Windows zips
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
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi
echo "install-deps.sh: installing ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
