# Sourced by test scripts that report in steps and wait with deadlines.
#
#   fail MESSAGE...
#       Prints "FAIL: MESSAGE" and every non-empty "$work"/*.err (the
#       standard error of what the test started) on stderr; exits 1.
#   step MESSAGE...
#       Prints "== MESSAGE".
#   wait_until WHAT COMMAND [ARGS...]
#       Runs COMMAND ten times a second until it succeeds; fails with
#       "gave up waiting for WHAT after N s (...)" once `deadline` seconds,
#       scaled with the load (tests/lib/waits.sh), have passed, followed by
#       what the caller's `last_seen` function prints, if it defines one.
#
# The caller sets `work`, its temporary folder, before anything can fail.

# shellcheck source=waits.sh
source "$(dirname "${BASH_SOURCE[0]}")/waits.sh"

fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "${work:-/nonexistent}"/*.err; do
    [ -s "$f" ] && { echo "--- $f:" >&2; cat "$f" >&2; }
  done
  exit 1
}
step() { echo "== $*"; }

# Waits are deadlines against hangs, not measurements: generous on purpose,
# in seconds on a quiet machine.
deadline=60
wait_until() {
  local what=$1
  shift
  local start=$SECONDS
  until "$@"; do
    if deadline_over "$start" "$deadline"; then
      what+=" after $(waited "$start" "$deadline")"
      declare -F last_seen >/dev/null && what+=" (last seen: $(last_seen))"
      fail "gave up waiting for $what"
    fi
    sleep 0.1
  done
}
