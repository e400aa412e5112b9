#!/usr/bin/env bash
# Builds everything in release mode and runs every test.
set -euo pipefail
me=test.sh
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/stages.sh"
cd "$repo"

stage "checking the Debian packages, Chromium and the browser tests' driver"
bash scripts/install-deps.sh --browser
# LANDER_WERROR=ON in the environment (as CI sets it) makes warnings errors.
stage "configuring the release build (cmake --preset release)"
cmake --preset release ${LANDER_WERROR:+-DLANDER_WERROR=$LANDER_WERROR} >/dev/null
stage "building everything (the first time takes a few minutes)"
build_showing_progress
stage "running every test (ctest --preset release)"
ctest --preset release
