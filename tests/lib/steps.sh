# Sourced by test scripts that report in steps and wait with deadlines.
#
#   fail MESSAGE...
#       Prints "FAIL: MESSAGE" and every non-empty "$work"/*.err (the
#       standard error of what the test started) on stderr; exits 1.
#   step MESSAGE...
#       Prints "== MESSAGE".
#   wait_until WHAT COMMAND [ARGS...]
#       Runs COMMAND ten times a second until it succeeds; fails with
#       "gave up waiting for WHAT" after `deadline` seconds, followed by
#       what the caller's `last_seen` function prints, if it defines one.
#
# The caller sets `work`, its temporary folder, before anything can fail.

fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "${work:-/nonexistent}"/*.err; do
    [ -s "$f" ] && { echo "--- $f:" >&2; cat "$f" >&2; }
  done
  exit 1
}
step() { echo "== $*"; }

# Waits are deadlines against hangs, not measurements: generous on purpose.
deadline=60
wait_until() {
  local what=$1
  shift
  local end=$((SECONDS + deadline))
  until "$@"; do
    if [ "$SECONDS" -ge "$end" ]; then
      declare -F last_seen >/dev/null && what+=" (last seen: $(last_seen))"
      fail "gave up waiting for $what"
    fi
    sleep 0.1
  done
}
