#!/usr/bin/env bash
# Builds everything in release mode and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --browser
# LANDER_WERROR=ON in the environment (as CI sets it) makes warnings errors.
cmake --preset release ${LANDER_WERROR:+-DLANDER_WERROR=$LANDER_WERROR} >/dev/null
cmake --build --preset release
ctest --preset release
