# Sourced by the saver's scripts: failure reports and deadlines against hangs
# (tests/lib/steps.sh), a private Xvfb screen and screenshots checked for the
# enlarged picture.
# The caller sets `work` (a temporary folder) and `check` (picture_check).

# shellcheck source=../lib/steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/steps.sh"

# A private Xvfb screen (tests/lib/xvfb.sh) of WIDTHxHEIGHT at 24 bits; sets
# DISPLAY and XVFB_PID. Nothing of a screensaver session leaks in.
source "$(dirname "${BASH_SOURCE[0]}")/../lib/xvfb.sh"
start_xvfb() {
  xvfb_start "$1x24" || fail "Xvfb did not start"
  unset XSCREENSAVER_WINDOW
}
stop_xvfb() { xvfb_stop; }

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
