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

# hacks_under [--zombies] PID...: the tarnel-saver processes below any of the
# PIDs (the daemon, the settings dialog), children or further down, zombies
# left out unless asked for. By descent and never by name or user alone: the
# suite of another checkout may run its own hacks as the same user meanwhile.
hacks_under() {
  local zombies=0
  if [ "$1" = --zombies ]; then zombies=1; shift; fi
  ps -e -o pid=,ppid=,stat=,comm= | awk -v roots="$*" -v zombies="$zombies" '
    BEGIN { n = split(roots, r, " "); for (i = 1; i <= n; i++) root[r[i]] = 1 }
    { parent[$1] = $2; if ($4 == "tarnel-saver" && (zombies || $3 !~ /^Z/)) hack[$1] = 1 }
    END {
      for (p in hack) {
        for (q = parent[p]; q > 1 && !(q in root); q = parent[q]) if (!(q in parent)) break
        if (q in root) print p
      }
    }'
}

# ensure_test_user NAME: the unprivileged user the daemon runs as, created if
# missing. Two suites may create it at the same moment: the one that loses
# finds it made.
ensure_test_user() {
  id -u "$1" >/dev/null 2>&1 && return 0
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$1" 2>"$work/useradd.err" ||
    id -u "$1" >/dev/null 2>&1 || fail "useradd $1: $(cat "$work/useradd.err")"
}
