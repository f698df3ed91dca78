#!/usr/bin/env bash
# Builds the command-line fuzz target (clang + libFuzzer, the "fuzz" preset)
# and runs it for a fixed time on the committed seed corpus and regression
# inputs. New interesting inputs go to build/fuzz/corpus, crashes to
# build/fuzz/artifacts; a crash fails the run. To keep a crash as a
# regression, copy its file into render_cli/fuzz/regressions/ after fixing it.
#   scripts/fuzz.sh [SECONDS]     (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
case "$seconds" in '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2 ;; esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
fuzzer=build/fuzz/render_cli/fuzz/render_options_fuzz
if [ ! -x "$fuzzer" ]; then
  echo "fuzz.sh: no fuzz target was built (clang with libFuzzer is needed)" >&2
  exit 1
fi

mkdir -p build/fuzz/corpus build/fuzz/artifacts
log=build/fuzz/last-run.log
status=0
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/ \
  build/fuzz/corpus render_cli/fuzz/corpus render_cli/fuzz/regressions >"$log" 2>&1 || status=$?
execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
echo "fuzz: $seconds s, ${execs:-?} executions, corpus $(ls build/fuzz/corpus | wc -l) inputs found this and earlier runs"
if [ "$status" -ne 0 ]; then
  grep -E 'render_options_fuzz:|ERROR|SUMMARY|Test unit written' "$log" >&2 || tail -n 30 "$log" >&2
  echo "fuzz: FAILED (status $status); the input is in build/fuzz/artifacts/" >&2
  exit 1
fi
echo "fuzz: no crash"
