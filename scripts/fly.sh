#!/usr/bin/env bash
# The main job: builds what is needed and flies the autopilot on the default
# scenario, printing the outcome and writing the picture to flight.svg.
# Any arguments go to lander-sim instead (see lander-sim --help). Paths in
# them, and flight.svg, are the caller's: relative to the directory it is
# run from, not to the repository.
set -euo pipefail
me=fly.sh
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/stages.sh"

stage "checking the Debian packages the build needs"
bash "$repo/scripts/install-deps.sh"
stage "configuring the release build (cmake --preset release)"
(cd "$repo" && cmake --preset release >/dev/null)
stage "building lander-sim and the plug-in (the first time takes about a minute)"
build_showing_progress --target lander-sim ai_interface

if [[ $# -eq 0 ]]; then
  set -- --svg flight.svg
fi
exec "$repo/build/release/sim/lander-sim" "$@"
