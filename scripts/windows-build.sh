#!/usr/bin/env bash
# Cross-builds the 32-bit Windows plug-ins, build/windows/plugin/ai_interface.dll
# (the design's rules) and build/windows/plugin-optin/ai_interface.dll (opt-in),
# the simulator, build/windows/sim/lander-sim.exe, and the Windows load check,
# with the i686 MinGW-w64 compiler.
# Usage: scripts/windows-build.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v i686-w64-mingw32-g++ >/dev/null; then
  echo "windows-build: i686-w64-mingw32-g++ not found; run: bash scripts/install-deps.sh --windows" >&2
  exit 1
fi
cmake --preset windows "$@" >/dev/null
cmake --build --preset windows
echo "built: build/windows/plugin/ai_interface.dll build/windows/plugin-optin/ai_interface.dll build/windows/sim/lander-sim.exe"
