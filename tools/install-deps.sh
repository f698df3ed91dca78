#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again:
# apt skips what is already there, and the i386 architecture is added only once.
#   tools/install-deps.sh            native build, tests, window tests
#   tools/install-deps.sh --windows  also the mingw-w64 cross compilers (32- and 64-bit) and Wine
set -euo pipefail

want_windows=0
for arg in "$@"; do
  case "$arg" in
    --windows) want_windows=1 ;;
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
# Packaging: checking the .deb and installing it.
pkgs+=(lintian desktop-file-utils man-db)
pkgs+=(python3)  # the socket listener of the outputs test
if [ "$want_windows" -eq 1 ]; then
  pkgs+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64-win32 wine wine32:i386 wine64
         g++-multilib qemu-user)
  pkgs+=(unzip)  # lists and unpacks the Windows zips
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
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
