#!/usr/bin/env bash
# CPU of the real program while it animates on $DISPLAY: starts it, clicks its button, and adds
# up the time all its threads spent on a CPU (from /proc, in nanoseconds) over SECONDS.
#
#   bench/timing/fourbars_cpu.sh PROGRAM PRESS_BUTTON [SECONDS]
set -euo pipefail
program=$1 press=$2 seconds=${3:-60}

"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
"$press"
sleep 1  # past the start of the animation

on_cpu() { cat /proc/"$pid"/task/*/schedstat | awk '{ ns += $1 } END { printf "%.0f", ns }'; }
before=$(on_cpu)
start=$(date +%s%N)
sleep "$seconds"
after=$(on_cpu)
end=$(date +%s%N)
awk -v cpu=$((after - before)) -v wall=$((end - start)) \
  'BEGIN { printf "fourbars while animating: %.3f s on a CPU in %.3f s = %.3f %% of one core\n", cpu / 1e9, wall / 1e9, 100 * cpu / wall }'
