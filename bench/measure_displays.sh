#!/usr/bin/env bash
# Frame rates of a tarnel binary on every X screen it shows its picture on,
# one measure_present.sh run each, at 1920 x 1080: depths 15, 16, 24 and 30,
# and 24 without shared memory. Each line names the present path the toy
# chose. Rates on a machine shared with other work move a lot from run to
# run; compare lines of one run, and run it more than once.
# usage: measure_displays.sh TARNEL [SECONDS]
set -euo pipefail
here=$(dirname "$0")
tarnel=$1
seconds=${2:-10}
for screen in 1920x1080x24 1920x1080x16 1920x1080x15 1920x1080x30; do
  bash "$here/measure_present.sh" "$tarnel" "$seconds" "$screen"
done
bash "$here/measure_present.sh" "$tarnel" "$seconds" 1920x1080x24 -extension MIT-SHM
