# Sourced by the test scripts that wait: deadlines that grow with the load.
#
# A wait is a bound against a hang, never a measurement. Each is given as a
# base in seconds, what a quiet machine needs with a wide margin, and gives up
# only once the base times the scale has passed. The scale is one minute's
# load average per core, at least 1, times TARNEL_TEST_TIME_SCALE when that is
# set (a number such as 3 or 2.5, for an emulator or a slow machine). It is
# read again while the wait goes on, so a load that rises meanwhile (another
# suite starting beside this one) lengthens the wait it is in.
#
#   wait_scale
#       Prints the scale now in hundredths (100 on a quiet machine).
#   deadline_over START BASE
#       Succeeds once BASE seconds times the scale have passed since START
#       (a value of $SECONDS).
#   waited START BASE
#       Says how long the wait since START went on and why that long, for a
#       give-up message: "62 s (a base of 20 s times 3.10: load 6.20 on 2 cores)".
#   scaled BASE
#       Prints BASE seconds times the scale now, for a `timeout` or a
#       `read -t`.
#   bounded_wait_pid PID BASE
#       Waits for process PID, a child of this shell, to end, up to BASE
#       seconds scaled; then sets `rc` to its status and succeeds, or fails
#       with it still running.
#
# Works under `set -euo pipefail` as under none of them.

_wait_cores=$(nproc 2>/dev/null || echo 1)
[ "${_wait_cores:-0}" -ge 1 ] 2>/dev/null || _wait_cores=1

# Sets _h to a decimal number (12, 0.5, 6.25) in hundredths; to $2 when it
# is none.
_hundredths() {
  if [[ $1 =~ ^([0-9]+)(\.([0-9]{1,2}))?[0-9]*$ ]]; then
    local frac=${BASH_REMATCH[3]}00
    _h=$((10#${BASH_REMATCH[1]} * 100 + 10#${frac:0:2}))
  else
    _h=$2
  fi
}

# Sets _wait_scale (hundredths) and _wait_load from the load now; no
# subshell, so that polling loops can call it often.
_wait_load="" _wait_scale=100
_read_scale() {
  local load _rest per_core extra
  read -r load _rest 2>/dev/null </proc/loadavg || load=0
  _wait_load=$load
  _hundredths "$load" 0
  per_core=$((_h / _wait_cores))
  [ "$per_core" -ge 100 ] || per_core=100
  _hundredths "${TARNEL_TEST_TIME_SCALE:-1}" 100
  extra=$_h
  [ "$extra" -ge 1 ] || extra=100
  _wait_scale=$((per_core * extra / 100))
}

wait_scale() {
  _read_scale
  echo "$_wait_scale"
}

scaled() {
  _read_scale
  echo $(($1 * _wait_scale / 100))
}

deadline_over() {
  _read_scale
  [ $(((SECONDS - $1) * 100)) -ge $(($2 * _wait_scale)) ]
}

waited() {
  _read_scale
  printf '%d s (a base of %d s times %d.%02d: load %s on %d cores%s)' \
    $((SECONDS - $1)) "$2" $((_wait_scale / 100)) $((_wait_scale % 100)) "$_wait_load" \
    "$_wait_cores" "${TARNEL_TEST_TIME_SCALE:+, TARNEL_TEST_TIME_SCALE=$TARNEL_TEST_TIME_SCALE}"
}

bounded_wait_pid() {
  local pid=$1 base=$2 start=$SECONDS stat
  # A zombie has ended too; only the wait below collects its status.
  while read -r stat 2>/dev/null <"/proc/$pid/stat" && stat=${stat##*) } && [ "${stat:0:1}" != Z ]; do
    deadline_over "$start" "$base" && return 1
    sleep 0.05
  done
  rc=0
  wait "$pid" || rc=$?
}
