# Sourced by the saver's scripts: failure reports, deadlines against hangs,
# a private Xvfb screen and screenshots checked for the enlarged picture.
# The caller sets `work` (a temporary folder) and `check` (picture_check).

fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "$work"/*.err; do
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
    [ "$SECONDS" -lt "$end" ] || fail "gave up waiting for $what"
    sleep 0.1
  done
}

# Starts Xvfb on a display number it picks itself; sets DISPLAY, xvfb_pid.
xvfb_pid=""
start_xvfb() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  wait_until "Xvfb to start" test -s "$work/display"
  export DISPLAY=":$(head -n1 "$work/display")"
  unset WAYLAND_DISPLAY XSCREENSAVER_WINDOW
  wait_until "the X server to answer" xdpyinfo >/dev/null 2>&1
}
stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
}

# shows_picture WINDOW WIDTH HEIGHT: a screenshot of the window is WIDTH x
# HEIGHT and shows the 256 x 256 picture in blocks, not one flat colour.
# Sets `stats` to the checker's line.
shows_picture() {
  import -window "$1" -depth 8 "$work/shot.ppm" 2>/dev/null || return 1
  [ "$(head -c 64 "$work/shot.ppm" | sed -n 2p)" = "$2 $3" ] || return 1
  stats=$("$check" "$work/shot.ppm") || return 1
  local distinct
  distinct=$(sed -n 's/.*distinct=\([0-9]*\).*/\1/p' <<<"$stats")
  [ "${distinct:-0}" -gt 1 ]
}

# Milliseconds since the epoch.
now_ms() { date +%s%3N; }
