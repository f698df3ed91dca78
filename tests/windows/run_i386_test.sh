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
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-run-i386.XXXXXX")
trap 'rm -rf "$work"' EXIT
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
done
echo "ok: the command's exit status comes back"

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
  marker=$((600000 + $$))
  inside=$(bash "$script" --emulate sh -c \
    "sleep $marker >/dev/null 2>&1 & cat /proc/sys/fs/binfmt_misc/tarnel-i386") ||
    fail "could not read the namespace's entry"
  grep -qx 'enabled' <<<"$inside" && grep -qx 'flags: F' <<<"$inside" &&
    grep -q '^interpreter .*qemu-i386$' <<<"$inside" || fail "the namespace's entry: $inside"
  [ ! -e /proc/sys/fs/binfmt_misc/tarnel-i386 ] || fail "the entry is visible outside the namespace"
  [ "$(binfmt_mounts)" = "$mounts_before" ] || fail "binfmt_misc mounts outside changed"
  if pgrep -fx "sleep $marker" >/dev/null; then
    fail "a process of the namespace outlived it"
    pkill -fx "sleep $marker" || true
  fi
  echo "ok: qemu-i386 registered inside only ($(grep interpreter <<<"$inside")); nothing left running"

  # A TERM for run-i386.sh reaches the command, whose own status comes back,
  # and nothing of the namespace is left after it.
  marker=$((marker + 1))
  bash "$script" --emulate sh -c \
    "trap 'echo got TERM; exit 3' TERM; sleep $marker & wait" >"$work/term.out" 2>&1 &
  runner=$!
  end=$((SECONDS + 120))
  until pgrep -fx "sleep $marker" >/dev/null || [ $SECONDS -ge $end ]; do sleep 0.05; done
  kill -TERM "$runner"
  end=$((SECONDS + 120))
  while kill -0 "$runner" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.05; done
  if kill -0 "$runner" 2>/dev/null; then
    echo "(still running 120 s after TERM: ended with KILL)" >>"$work/term.out"
    pkill -KILL -P "$runner" || true
    kill -KILL "$runner" || true
  fi
  rc=0
  wait "$runner" || rc=$?
  if [ "$rc" -ne 3 ] || ! grep -qx 'got TERM' "$work/term.out"; then
    fail "TERM: status $rc (wanted the command's 3), said: $(cat "$work/term.out")"
  elif pgrep -fx "sleep $marker" >/dev/null; then
    fail "TERM: a process of the namespace outlived it"
    pkill -fx "sleep $marker" || true
  else
    echo "ok: a TERM reaches the command; its status $rc comes back; nothing left running"
  fi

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
