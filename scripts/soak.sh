#!/usr/bin/env bash
# Soak test: runs the toy on its own Xvfb (1920 x 1080) for a given time
# while a second process holds and releases random keys through the X
# server (XTEST, as a keyboard would): chords of the 18 polled letters,
# letters and keys that are not polled, P tapped every few frames. Every
# second it samples the toy's resident memory and its title. At the end it
# sends Escape and checks that the toy
#   - was alive and drawing throughout (the frame-rate title changed between
#     every two samples),
#   - did not grow in resident memory after the first seconds,
#   - ended on Escape with exit code 0,
# and prints the figures: frames drawn (estimated from the titles), memory
# at start and end, keys sent.
#
#   scripts/soak.sh SECONDS [PATH/TO/tarnel]     (default build/default/toy/tarnel)
#   scripts/soak.sh 3600                         an hour
#
# TARNEL_SOAK_RSS_SLACK_KB sets how many kB the resident memory may grow after
# the warm-up (default 1 MiB + 2 %); a sanitizer's allocator needs more.
#
# Needs Xvfb and xdotool (scripts/install-deps.sh). Exit status 0 when every
# check passed, 1 when one failed, 2 on bad usage.
set -u

usage() {
  echo "usage: scripts/soak.sh SECONDS [PATH/TO/tarnel]" >&2
  exit 2
}
[ $# -ge 1 ] && [ $# -le 2 ] || usage
case "$1" in '' | *[!0-9]*) usage ;; esac
duration=$1
[ "$duration" -ge 10 ] || { echo "soak.sh: run for at least 10 seconds" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
toy=${2:-$here/build/default/toy/tarnel}
[ -x "$toy" ] || { echo "soak.sh: no toy at '$toy' (build it first)" >&2; exit 2; }
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "soak.sh: $tool is missing" >&2; exit 2; }
done
source "$here/tests/lib/xvfb.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-soak.XXXXXX")
toy_pid=""
storm_pid=""
cleanup() {
  [ -n "$storm_pid" ] && kill "$storm_pid" 2>/dev/null
  [ -n "$toy_pid" ] && kill "$toy_pid" 2>/dev/null
  xvfb_stop
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

failures=0
fail() {
  echo "soak.sh: FAIL: $*" >&2
  failures=$((failures + 1))
}

xvfb_start 1920x1080x24 || exit 1

"$toy" >"$work/toy.out" 2>"$work/toy.err" &
toy_pid=$!

# SDL may recreate its window when it sets up drawing: take the one whose
# title already shows a frame rate.
if ! window=$(wait_for_window '^Tarnel \[' 20 "$toy_pid"); then
  echo "soak.sh: the toy's window did not appear" >&2
  cat "$work/toy.err" >&2
  exit 1
fi
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"

# ---- The key storm, in its own process ----
storm() {
  local polled=(q w e r t y a s d f g h z x c v b p)
  local others=(i j k l m n o u 1 space Tab Return F1 Left)
  local sent=0 chords=0
  RANDOM=$$
  while [ ! -e "$work/stop" ]; do
    local args=() held=() n k
    n=$((1 + RANDOM % 4))
    for ((k = 0; k < n; k++)); do
      if ((RANDOM % 4 == 0)); then
        held+=("${others[RANDOM % ${#others[@]}]}")
      else
        held+=("${polled[RANDOM % ${#polled[@]}]}")
      fi
    done
    for k in "${held[@]}"; do args+=(keydown "$k"); done
    sent=$((sent + ${#held[@]}))
    # Held for a few frames to a second and a half; in half the chords P is
    # tapped every few milliseconds meanwhile, a few frames at several
    # hundred frames per second.
    local hold=$((5 + RANDOM % 300))
    ((RANDOM % 10 == 0)) && hold=$((hold + 1200))
    if ((RANDOM % 2 == 0)); then
      local taps=$((1 + hold / 20))
      for ((k = 0; k < taps; k++)); do args+=(keydown p sleep 0.008 keyup p sleep 0.012); done
      sent=$((sent + taps))
    else
      args+=(sleep "$(printf '0.%03d' "$((hold % 1000))")")
      ((hold >= 1000)) && args+=(sleep 1)
    fi
    for k in "${held[@]}"; do args+=(keyup "$k"); done
    xdotool "${args[@]}" 2>/dev/null
    chords=$((chords + 1))
  done
  echo "$sent $chords" >"$work/storm"
}
storm &
storm_pid=$!

# ---- Sampling, once a second ----
warmup=$((duration / 10))
[ "$warmup" -lt 5 ] && warmup=5
start_rss="" warm_rss=0 late_rss=0 end_rss="" last_title="" same_titles=0 frames_est=0 samples=0
rate_min="" rate_max=0
# Samples on a fixed one-second grid, so that the run lasts what was asked
# however long sampling itself takes.
begin=$EPOCHREALTIME
for ((t = 1; t <= duration; t++)); do
  pause=$(awk -v b="$begin" -v t="$t" -v now="$EPOCHREALTIME" 'BEGIN {d = b + t - now; printf "%.3f", (d > 0) ? d : 0}')
  sleep "$pause"
  if ! kill -0 "$toy_pid" 2>/dev/null; then
    fail "the toy died after about $t s"
    break
  fi
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$toy_pid/status" 2>/dev/null)
  title=$(xdotool getwindowname "$window" 2>/dev/null)
  samples=$((samples + 1))
  [ -z "$start_rss" ] && start_rss=$rss
  end_rss=$rss
  if [ "$t" -le "$warmup" ]; then
    [ "${rss:-0}" -gt "$warm_rss" ] && warm_rss=$rss
  else
    [ "${rss:-0}" -gt "$late_rss" ] && late_rss=$rss
  fi
  rate=$(printf '%s\n' "$title" | sed -n 's/^Tarnel \[\([0-9.]*\) fps\]$/\1/p')
  if [ -z "$rate" ]; then
    fail "at $t s the title is '$title', not a frame rate"
  else
    frames_est=$(awk -v a="$frames_est" -v r="$rate" 'BEGIN {printf "%.0f", a + r}')
    rate_max=$(awk -v a="$rate_max" -v r="$rate" 'BEGIN {print (r > a) ? r : a}')
    rate_min=$(awk -v a="${rate_min:-$rate}" -v r="$rate" 'BEGIN {print (r < a) ? r : a}')
  fi
  if [ "$title" = "$last_title" ]; then
    same_titles=$((same_titles + 1))
    fail "at $t s the title has not changed for a second: not drawing"
  fi
  last_title=$title
  echo "$t $rss $rate" >>"$work/samples"
done

# ---- The end: stop the storm, release everything, Escape ----
touch "$work/stop"
wait "$storm_pid" 2>/dev/null
storm_pid=""
read -r keys_sent chords <"$work/storm" 2>/dev/null || { keys_sent="?"; chords="?"; }
xdotool keyup q w e r t y a s d f g h z x c v b p i j k l m n o u 1 space Tab Return F1 Left \
  2>/dev/null
exit_code=""
if kill -0 "$toy_pid" 2>/dev/null; then
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key Escape
  # Escape must end it promptly; give it ten seconds before calling it a hang.
  for _ in $(seq 1 100); do
    kill -0 "$toy_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$toy_pid" 2>/dev/null; then
    fail "the toy was still running 10 s after Escape"
  fi
fi
if ! kill -0 "$toy_pid" 2>/dev/null; then
  wait "$toy_pid"
  exit_code=$?
  toy_pid=""
  [ "$exit_code" -eq 0 ] || fail "the toy ended with exit code $exit_code"
fi
if [ -s "$work/toy.err" ]; then
  fail "the toy wrote to stderr:"
  head -n 20 "$work/toy.err" >&2
fi

# Resident memory after the warm-up may wobble by a little (the X server's
# replies, page-ins); a leak per frame or per key would be far more over
# the run.
slack=${TARNEL_SOAK_RSS_SLACK_KB:-$((1024 + warm_rss / 50))}
if [ "$samples" -gt "$warmup" ] && [ "$late_rss" -gt $((warm_rss + slack)) ]; then
  fail "resident memory grew after the first $warmup s: $warm_rss kB, then up to $late_rss kB"
fi

echo "soak: $duration s at 1920x1080, $samples samples"
echo "soak: frames drawn about $frames_est (title rate $rate_min to $rate_max fps)"
echo "soak: resident memory ${start_rss:-?} kB at start, $warm_rss kB after $warmup s," \
  "${end_rss:-?} kB at the end (highest later: $late_rss kB)"
if [ -s "$work/samples" ]; then
  echo "soak: resident memory over the run (s:kB):" \
    "$(awk -v n="$samples" 'NR == 1 || NR % int((n + 9) / 10) == 0 || NR == n {printf "%s:%s ", $1, $2}' \
      "$work/samples")"
fi
echo "soak: keys sent $keys_sent in $chords chords, then Escape; exit code ${exit_code:-none}"
if [ "$failures" -ne 0 ]; then
  echo "soak: FAILED ($failures)"
  exit 1
fi
echo "soak: passed"
