#!/usr/bin/env bash
# The main job: builds what is needed and flies the autopilot on the default
# scenario, printing the outcome and writing the picture to flight.svg.
# Any arguments go to lander-sim instead (see lander-sim --help).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target lander-sim ai_interface >/dev/null

if [[ $# -eq 0 ]]; then
  set -- --svg flight.svg
fi
exec build/release/sim/lander-sim "$@"
