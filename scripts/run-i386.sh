#!/usr/bin/env bash
# Runs a command so that the 32-bit x86 Linux programs it starts (the 32-bit
# Wine loader, and every process that one starts in turn) can run:
#   - directly, where the kernel runs 32-bit x86 code itself;
#   - otherwise each of them under qemu-i386, through a binfmt_misc entry
#     registered in a user namespace of the command's own (Linux 6.7 and
#     later give every user namespace its own binfmt_misc). The command runs
#     there as a mapped root, in private mount and process namespaces:
#     nothing outside changes, and no process of it outlives it.
#
#   run-i386.sh [--emulate] [--unavailable-status N] COMMAND [ARG...]
#   run-i386.sh [--emulate] --check
#
#   --emulate   qemu-i386 even where the kernel runs 32-bit code (to try or
#               time the emulated path); TARNEL_I386=emulate does the same
#   --unavailable-status N
#               the exit status when this machine cannot run 32-bit x86 code
#               at all (default 125); otherwise the status is the command's
#   --check     says how 32-bit programs run here, or why they cannot
#
# The emulator must be qemu-i386 8.1 or later (older ones take
# MAP_FIXED_NOREPLACE as a hint, and Wine fails to map its shared user data):
# $TARNEL_QEMU_I386 if set, else build/qemu-user/usr/bin/qemu-i386 (where
# scripts/install-deps.sh --windows unpacks Debian's backport), else PATH's.
set -euo pipefail

me=run-i386.sh
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
emulate=0 check=0 unavailable=125
[ "${TARNEL_I386:-}" = emulate ] && emulate=1

# The smallest 32-bit x86 ELF program: exit(0) through int 0x80.
write_probe() {
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08'\
'\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00'\
'\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x5d\x00\x00\x00\x5d\x00\x00\x00'\
'\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80' >"$1"
  chmod 755 "$1"
}

# Runs "$@" as a job of its own and waits for it, handing TERM, INT and HUP
# on to it: the namespace's first process gets no signal it does not
# handle, and unshare, waiting for it, holds them back. Job control keeps
# the job's signals at their defaults and its standard input as it is.
relay() {
  local to=$1 child sig rc
  shift
  set -m
  "$@" &
  child=$!
  for sig in TERM INT HUP; do
    # shellcheck disable=SC2064
    trap "relayed=1; signal_to \"$to\" $child $sig" "$sig"
  done
  # A wait that a relayed signal cut short is waited again, for the job's
  # own status.
  while :; do
    relayed=0 rc=0
    wait "$child" || rc=$?
    [ "$relayed" = 1 ] || break
  done
  return "$rc"
}
# signal_to group|init PID SIGNAL: the job's process group, or the first
# process of the namespace that unshare PID made (its only child).
signal_to() {
  if [ "$1" = group ]; then
    kill "-$3" -- "-$2" 2>/dev/null || true
  else
    local init
    init=$(pgrep -P "$2" | head -n 1)
    if [ -n "$init" ]; then kill "-$3" "$init" 2>/dev/null || true
    else kill -KILL "$2" 2>/dev/null || true; fi
  fi
}

# When run in the namespace (by this script itself): register qemu-i386,
# check that a 32-bit program now runs, then become the command, as the
# caller's own user id again (Wine keeps its sockets in /tmp/.wine-UID).
if [ "${1:-}" = --in-namespace ]; then
  qemu=$2 probe=$3 unavailable=$4 uid=$5 gid=$6
  shift 6
  mnt=/proc/sys/fs/binfmt_misc
  if ! err=$(mount -t binfmt_misc binfmt_misc "$mnt" 2>&1); then
    echo "$me: cannot mount binfmt_misc in a user namespace ($err): that needs" \
         "Linux 6.7 or later (this is $(uname -r)), and a namespace allowed to mount" >&2
    exit "$unavailable"
  fi
  # qemu's own pattern for i386 ELF executables and shared objects. F opens
  # the emulator now, so it runs in any later mount or chroot.
  magic='\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\xfc\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  if ! printf '%s' ":tarnel-i386:M::$magic:$mask:$qemu:F" >"$mnt/register" 2>/dev/null; then
    echo "$me: cannot register $qemu with binfmt_misc in the namespace" >&2
    exit 125
  fi
  if ! "$probe" 2>/dev/null; then
    echo "$me: a 32-bit x86 program still does not run under $qemu" >&2
    exit 125
  fi
  rm -rf "$(dirname "$probe")"
  if [ "$uid" != 0 ]; then
    set -- unshare --user --map-user="$uid" --map-group="$gid" -- "$@"
  fi
  rc=0
  relay group "$@" || rc=$?
  exit "$rc"
fi

while [ $# -gt 0 ]; do
  case $1 in
    --emulate) emulate=1; shift ;;
    --check) check=1; shift ;;
    --unavailable-status)
      [[ ${2:-} =~ ^[0-9]+$ ]] && [ "$2" -le 255 ] || { echo "$me: --unavailable-status needs a number 0..255" >&2; exit 2; }
      unavailable=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "$me: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ "$check" = 0 ] && [ $# -eq 0 ]; then
  echo "usage: $me [--emulate] [--unavailable-status N] COMMAND [ARG...]  |  $me --check" >&2
  exit 2
fi

cannot() {
  echo "$me: this machine cannot run 32-bit x86 programs: $*" >&2
  exit "$unavailable"
}
kernel_note="its kernel runs no 32-bit x86 code"
[ "$emulate" = 0 ] || kernel_note="emulation was asked for"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-i386.XXXXXX")
trap 'rm -rf "$work"' EXIT
write_probe "$work/probe"
if [ "$emulate" = 0 ] && "$work/probe" 2>/dev/null; then
  if [ "$check" = 1 ]; then echo "direct: this kernel runs 32-bit x86 programs itself"; exit 0; fi
  rm -rf "$work"
  trap - EXIT
  exec "$@"
fi

# qemu-i386 x.y, with x.y at least 8.1.
qemu_version() {
  "$1" --version 2>/dev/null | sed -n '1s/^qemu-i386 version \([0-9]*\)\.\([0-9]*\).*/\1 \2/p'
}
qemu_ok() {
  local major minor
  read -r major minor < <(qemu_version "$1") || return 1
  [ "$major" -gt 8 ] || { [ "$major" -eq 8 ] && [ "$minor" -ge 1 ]; }
}
qemu=""
tried=()
for q in "${TARNEL_QEMU_I386:-}" "$root/build/qemu-user/usr/bin/qemu-i386" "$(command -v qemu-i386 || true)"; do
  [ -n "$q" ] && [ -x "$q" ] || continue
  if qemu_ok "$q"; then qemu=$(cd "$(dirname "$q")" && pwd)/$(basename "$q"); break; fi
  tried+=("$q ($(qemu_version "$q" | tr ' ' .))")
done
if [ -z "$qemu" ]; then
  what="no qemu-i386 of version 8.1 or later"
  [ ${#tried[@]} -eq 0 ] || what="$what (found only: ${tried[*]})"
  echo "$me: cannot emulate 32-bit x86 programs: there is $what;" \
       "scripts/install-deps.sh --windows unpacks one into build/qemu-user" >&2
  exit 125
fi

# Linux 6.7 is the first to mount binfmt_misc in a user namespace.
read -r major minor _ < <(uname -r | tr '.-' '  ')
if [ "$major" -lt 6 ] || { [ "$major" -eq 6 ] && [ "$minor" -lt 7 ]; }; then
  cannot "$kernel_note, and Linux $(uname -r) is older than 6.7, the first" \
         "that lets a user namespace register qemu-i386 with binfmt_misc"
fi
if ! err=$(unshare --user --map-root-user true 2>&1); then
  cannot "$kernel_note, and user namespaces are disabled ($err)"
fi

namespace=(unshare --user --map-root-user --mount --pid --fork --mount-proc --kill-child
           bash "${BASH_SOURCE[0]}" --in-namespace "$qemu" "$work/probe" "$unavailable"
           "$(id -u)" "$(id -g)")
if [ "$check" = 1 ]; then
  "${namespace[@]}" true || exit $?
  echo "emulated: $("$qemu" --version | head -1), registered in a user namespace"
  exit 0
fi
# The namespace removes the probe's folder once it has run it. A signal
# reaches the command through both relays; SIGKILL to unshare ends the
# whole namespace at once.
trap - EXIT
rc=0
relay init "${namespace[@]}" "$@" || rc=$?
exit "$rc"
