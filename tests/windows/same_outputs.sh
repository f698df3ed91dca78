# Sourced by the tests that hold another build of tarnel-render against the
# Linux one: the Windows program under Wine, or the sources built for 32-bit
# x86.
#   same_outputs LINUX_RENDER "SEED|FRAMES|KEYS" PROGRAM...
# Runs both with --seed SEED --frames FRAMES and --keys KEYS ("-" for none),
# each writing its final surface and fields into the current folder. Prints
# "ok: ARGUMENTS" when PROGRAM's files equal the Linux ones; otherwise prints
# "FAIL: ..." with PROGRAM's standard error or the first differing bytes, and
# adds one to $failures.

same_outputs() {
  local native=$1 seed frames keys
  IFS='|' read -r seed frames keys <<<"$2"
  shift 2
  local args=(--seed "$seed" --frames "$frames")
  if [ "$keys" != "-" ]; then args+=(--keys "$keys"); fi
  "$native" "${args[@]}" --surface linux.surface --fields linux.fields
  if ! "$@" "${args[@]}" --surface other.surface --fields other.fields 2>other.err; then
    echo "FAIL: ${args[*]}: the program failed"
    cat other.err
    failures=$((failures + 1))
  elif cmp -s linux.surface other.surface && cmp -s linux.fields other.fields; then
    echo "ok: ${args[*]}"
  else
    echo "FAIL: ${args[*]}: outputs differ"
    cmp linux.surface other.surface || true
    cmp linux.fields other.fields || true
    failures=$((failures + 1))
  fi
  rm -f linux.surface linux.fields other.surface other.fields other.err
}
