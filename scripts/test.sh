#!/usr/bin/env bash
# Builds everything in release mode and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --browser
cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release
