#!/usr/bin/env bash
# Checks both Windows plug-ins, the design's and the opt-in one: their export
# and import tables, and, under Wine, that each loads with LoadLibrary and
# answers a scripted sequence of ticks byte for byte as its Linux library
# does; then that the Windows simulator flies each over a few scenarios with
# traces and reports equal, step for step, to the Linux simulator flying the
# Linux library (the failure names the scenario and the first differing step;
# both traces stay in build/windows/tests/windows/flights-LIBRARY/).
#
# Usage: scripts/windows-check.sh
# Builds the Linux half in build/windows-native and the Windows half in
# build/windows (the preset "windows"); Wine keeps its prefix in
# build/windows/wineprefix (created on the first run).
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in i686-w64-mingw32-g++ i686-w64-mingw32-objdump wine; do
  if ! command -v "$tool" >/dev/null; then
    echo "windows-check: $tool not found; run: bash scripts/install-deps.sh --windows" >&2
    exit 1
  fi
done

# The Linux library, simulator and load-check program built natively, as the
# reference the Windows build must match. Only the plug-in and the simulator
# are configured here, so the reference does not depend on the test tree.
native=build/windows-native
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release \
  ${LANDER_WERROR:+-DLANDER_WERROR=$LANDER_WERROR} -DLANDER_BUILD_SIM=ON -DLANDER_BUILD_BENCH=OFF -DLANDER_BUILD_TESTS=OFF >/dev/null
cmake --build "$native" --target ai_interface ai_interface_optin lander-sim -j 8
# Warnings are errors only when LANDER_WERROR is ON, as in the CMake option.
werror=""
if [ "${LANDER_WERROR:-}" = ON ]; then werror=-Werror; fi
"${CC:-cc}" -std=c11 -O2 -Wall -Wextra $werror -ffp-contract=off -fno-fast-math -Iplugin/include \
  tests/windows/dll_smoke.c -o "$native/dll_smoke" -ldl

# The Windows build, told where the reference is.
bash scripts/windows-build.sh ${LANDER_WERROR:+-DLANDER_WERROR=$LANDER_WERROR} \
  "-DLANDER_NATIVE_SMOKE=$PWD/$native/dll_smoke" \
  "-DLANDER_NATIVE_PLUGIN=$PWD/$native/plugin/ai_interface.so" \
  "-DLANDER_NATIVE_OPTIN_PLUGIN=$PWD/$native/plugin-optin/ai_interface.so" \
  "-DLANDER_NATIVE_SIM=$PWD/$native/sim/lander-sim"

export WINEDEBUG=-all
ctest --preset windows
