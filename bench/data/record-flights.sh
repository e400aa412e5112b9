#!/usr/bin/env bash
# Records the flights that planner_replay replays: each flight is flown by
# lander-sim with the current plug-in, and its trace is cut down to the
# plug-in's inputs (lander state and eight sensor readings as float bit
# patterns) at every STRIDE-th step until the first touchdown step. The
# replay feeds each kept step to Tick STRIDE times, so the cost field
# advances as many times as in the flight.
# Usage: bench/data/record-flights.sh [LANDER_SIM] > bench/data/flights.txt
set -euo pipefail
cd "$(dirname "$0")/../.."

sim=${1:-build/release/sim/lander-sim}
stride=8
if [[ ! -x "$sim" ]]; then
  echo "record-flights: $sim not built; build the release preset first" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "# Planning-step inputs of recorded lander-sim flights, for planner_replay."
echo "# flight NAME TARGET_X TARGET_Y REPEAT: the host's target and how many Ticks each line stands for."
echo "# Then one line per kept step: x y vx vy angle s0..s7 as IEEE-754 single bit patterns in hex."
echo "# Made by bench/data/record-flights.sh (every ${stride}th step, up to the first touchdown step)."
for flight in default canyon hills seed=7 seed=42 seed=99; do
  case "$flight" in
    seed=*) args=(--seed "${flight#seed=}") ;;
    *) args=(--scenario "$flight") ;;
  esac
  "$sim" "${args[@]}" --trace "$work/flight.trace" >/dev/null
  # Trace columns: step time x y vx vy angle target_x target_y s0..s7 thrust
  # inc dec texts lines hash. A step that draws 9 lines or fewer (velocity
  # line and rays only) ran the touchdown controller instead of the planner.
  awk -v name="$flight" -v stride="$stride" '
    /^#/ || $1 !~ /^[0-9]+$/ { next }
    $22 <= 9 { exit }
    !header { print "flight", name, $8, $9, stride; header = 1 }
    $1 % stride == 0 {
      line = $3
      for (c = 4; c <= 17; ++c) if (c != 8 && c != 9) line = line " " $c
      print line
    }' "$work/flight.trace"
done
