#!/usr/bin/env bash
# scripts/run-i386.sh, as the tests and CI use it: the command's own exit
# status; 32-bit programs really emulated when emulation is asked for, with
# qemu-i386 registered only inside the command's namespace and no process of
# it left behind; the emulated tarnel-render.exe writing the Linux build's
# bytes; and a clear reason, with the status asked for, where 32-bit code
# cannot run (an old kernel, user namespaces disabled, no recent qemu-i386:
# each faked by a stand-in command).
#   run_i386_test.sh BUILD_DIR RENDER_EXE LINUX_RENDER
set -euo pipefail
build=$(cd "$1" && pwd) exe=$2 native=$3
here=$(cd "$(dirname "$0")" && pwd)
script=$(cd "$here/../../scripts" && pwd)/run-i386.sh
source "$here/wine_env.sh"
source "$here/same_outputs.sh"
source "$here/../lib/waits.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-run-i386.XXXXXX")
trap 'end_holders; rm -rf "$work"' EXIT

# The commands' background processes are told by a file of this run's that
# they hold open (fd 9), found from outside their namespace too: never by
# name. held_file names a new one.
held_file() { mktemp "$work/held.XXXXXX"; }
# holders FILE: the pids of the processes that hold FILE open.
holders() {
  # find complains of the processes it may not look into, and fails.
  { find /proc/[0-9]*/fd -lname "$1" 2>/dev/null || true; } | cut -d/ -f3 | sort -u
}
# nothing_left FILE WHAT: succeeds once no process holds FILE; those still
# holding it after 10 s (scaled) are ended, and it fails.
nothing_left() {
  local start=$SECONDS pids
  until [ -z "$(holders "$1")" ]; do
    if deadline_over "$start" 10; then
      pids=$(holders "$1")
      echo "($2 still runs after $(waited "$start" 10): pids $(echo $pids), ended with KILL)"
      # shellcheck disable=SC2086
      kill -KILL $pids 2>/dev/null || true
      return 1
    fi
    sleep 0.05
  done
}
end_holders() {
  local f pids
  for f in "$work"/held*; do
    [ -e "$f" ] || continue
    pids=$(holders "$f")
    # shellcheck disable=SC2086
    [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
  done
}
wine_setup "$build" 32

how=$(bash "$script" --check 2>&1) || { echo "SKIP: $how"; exit 77; }
echo "here: $how"

# The command's exit status comes back, run directly or emulated.
modes=("")
if emulated=$(bash "$script" --emulate --check 2>&1); then
  modes+=(--emulate)
  echo "emulation: $emulated"
else
  echo "not emulated here: $emulated"
fi
for mode in "${modes[@]}"; do
  rc=0
  bash "$script" $mode sh -c 'exit 7' || rc=$?
  [ "$rc" -eq 7 ] || fail "run-i386.sh $mode sh -c 'exit 7': status $rc"
  # The command reads what is piped into run-i386.sh (a shell without job
  # control would give a background command /dev/null instead).
  out=$(echo "through the pipe" | bash "$script" $mode cat) || true
  [ "$out" = "through the pipe" ] || fail "run-i386.sh $mode cat: read '$out' from its standard input"
done
echo "ok: the command's exit status comes back; it reads run-i386.sh's standard input"

if [ ${#modes[@]} -eq 2 ]; then
  # Really emulated: qemu's own syscall trace of the 32-bit Wine loader.
  out=$(QEMU_STRACE=1 bash "$script" --emulate "$WINE" --version 2>"$work/trace") ||
    fail "the emulated Wine loader failed: $(tail -n 3 "$work/trace")"
  [[ $out == wine-* ]] || fail "the emulated Wine loader said '$out'"
  grep -q 'exit_group(0)' "$work/trace" ||
    fail "no qemu-i386 trace: the loader did not run emulated ($(head -c 300 "$work/trace"))"
  echo "ok: emulated, the 32-bit Wine loader says $out (qemu traced $(wc -l <"$work/trace") calls)"

  # The entry exists inside only; the machine's mounts and binfmt_misc keep
  # theirs, and whatever the command left running ends with it.
  binfmt_mounts() { grep -c ' - binfmt_misc ' /proc/self/mountinfo || true; }
  mounts_before=$(binfmt_mounts)
  held=$(held_file)
  inside=$(bash "$script" --emulate sh -c \
    "sleep 600 9>>'$held' >/dev/null 2>&1 & cat /proc/sys/fs/binfmt_misc/tarnel-i386") ||
    fail "could not read the namespace's entry"
  grep -qx 'enabled' <<<"$inside" && grep -qx 'flags: F' <<<"$inside" &&
    grep -q '^interpreter .*qemu-i386$' <<<"$inside" || fail "the namespace's entry: $inside"
  [ ! -e /proc/sys/fs/binfmt_misc/tarnel-i386 ] || fail "the entry is visible outside the namespace"
  [ "$(binfmt_mounts)" = "$mounts_before" ] || fail "binfmt_misc mounts outside changed"
  nothing_left "$held" "the command's background process" ||
    fail "a process of the namespace outlived it"
  echo "ok: qemu-i386 registered inside only ($(grep interpreter <<<"$inside")); nothing left running"
fi

# TERM, INT and HUP for run-i386.sh reach the command, whose own status comes
# back, and nothing of it is left after. Both roads: direct where this
# kernel runs 32-bit code, otherwise a run-i386.sh inside the emulated one's
# namespace (where 32-bit programs run, so it takes the direct road); and
# emulated. The runner starts as a job of its own, as from a terminal:
# a background job of a script would start with INT ignored.
roads=()
if [[ $how == direct:* ]]; then
  roads+=("direct|")
elif [ ${#modes[@]} -eq 2 ]; then
  roads+=("direct|--emulate bash $script")
fi
[ ${#modes[@]} -eq 2 ] && roads+=("emulated|--emulate")
for road in "${roads[@]}"; do
  IFS='|' read -r road_name road_args <<<"$road"
  status=3
  for sig in TERM INT HUP; do
    status=$((status + 1))
    held=$(held_file)
    set -m
    # shellcheck disable=SC2086
    bash "$script" $road_args sh -c \
      "trap 'kill \$! 2>/dev/null; echo got $sig; exit $status' $sig; sleep 600 9>>'$held' & wait" >"$work/sig.out" 2>&1 &
    runner=$!
    set +m
    start=$SECONDS
    until [ -n "$(holders "$held")" ] || deadline_over "$start" 60; do sleep 0.05; done
    [ -n "$(holders "$held")" ] || fail "$road_name, $sig: the command did not start in $(waited "$start" 60)"
    kill "-$sig" "$runner"
    start=$SECONDS
    if ! bounded_wait_pid "$runner" 60; then
      echo "(still running $(waited "$start" 60) after $sig: ended with KILL)" >>"$work/sig.out"
      kill -KILL -- "-$runner" 2>/dev/null || true
      wait "$runner" || true
      rc=none
    fi
    if [ "$rc" != "$status" ] || ! grep -qx "got $sig" "$work/sig.out"; then
      fail "$road_name, $sig: status $rc (wanted the command's $status), said: $(cat "$work/sig.out")"
    elif ! nothing_left "$held" "the command's sleep"; then
      fail "$road_name, $sig: a process of the command outlived it"
    else
      echo "ok: $road_name, a $sig reaches the command; its status $rc comes back; nothing left running"
    fi
  done
done

if [ ${#modes[@]} -eq 2 ]; then
  # The emulated 32-bit tarnel-render.exe computes the Linux build's bytes.
  [ -x "$native" ] || { fail "no Linux tarnel-render at $native"; native=""; }
  if [ -n "$native" ]; then
    wine_ensure_prefix
    mkdir "$work/same" && cd "$work/same"
    cat >"$work/render-emulated" <<EOS
#!/usr/bin/env bash
exec bash "$script" --emulate bash -c '"\$0" "\$@"; rc=\$?; "$WINESERVER" -w; exit \$rc' "$WINE" "$exe" "\$@"
EOS
    chmod +x "$work/render-emulated"
    same_outputs "$native" "99|150|0:Q,30:W,60:X,61:X,90:P,140:B" "$work/render-emulated"
    cd "$work"
  fi
fi

# Where 32-bit code cannot run, it says why and exits with the status asked
# for, running nothing. Each reason faked by a stand-in earlier on PATH.
mkdir -p "$work/old-kernel" "$work/no-userns" "$work/old-qemu/scripts"
printf '#!/bin/sh\necho 6.6.0-test\n' >"$work/old-kernel/uname"
printf '#!/bin/sh\necho "unshare: unshare failed: Operation not permitted" >&2\nexit 1\n' \
  >"$work/no-userns/unshare"
printf '#!/bin/sh\necho "qemu-i386 version 7.2.22"\n' >"$work/old-qemu/qemu-i386"
chmod +x "$work/old-kernel/uname" "$work/no-userns/unshare" "$work/old-qemu/qemu-i386"
# Outside the tree, this copy finds no build/qemu-user of its own.
cp "$script" "$work/old-qemu/scripts/run-i386.sh"
# path to the stand-in | script | status wanted | what the message must say
cases=(
  "$work/old-kernel|$script|77|Linux 6.6.0-test is older than 6.7"
  "$work/no-userns|$script|77|user namespaces are disabled (unshare: unshare failed: Operation not permitted)"
  "$work/old-qemu|$work/old-qemu/scripts/run-i386.sh|125|no qemu-i386 of version 8.1 or later (found only: $work/old-qemu/qemu-i386 (7.2))"
)
for c in "${cases[@]}"; do
  IFS='|' read -r dir copy want message <<<"$c"
  rc=0
  PATH="$dir:$PATH" TARNEL_QEMU_I386="" bash "$copy" --emulate --unavailable-status 77 \
    touch "$work/ran" 2>"$work/err" || rc=$?
  if [ "$rc" -ne "$want" ] || ! grep -qF -- "$message" "$work/err" || [ -e "$work/ran" ]; then
    fail "$(basename "$dir"): status $rc (wanted $want), said: $(cat "$work/err")"
  else
    echo "ok: $(basename "$dir"): status $rc, \"$(cat "$work/err")\""
  fi
  rm -f "$work/ran"
done

echo "$failures failed"
[ "$failures" -eq 0 ]
