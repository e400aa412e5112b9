#!/usr/bin/env bash
# Determinism across optimisation levels: flies the same scenarios with the
# optimised build (build/release) and the unoptimised, sanitized build
# (build/debug), each with its own plug-in, and requires identical traces;
# then compares the two plug-ins over more flights with lander-sim compare.
# Usage: scripts/compare-builds.sh [SCENARIO|--seed=N ...]
set -euo pipefail
cd "$(dirname "$0")/.."

release=build/release/sim/lander-sim
debug=build/debug/sim/lander-sim
for binary in "$release" "$debug"; do
  if [[ ! -x "$binary" ]]; then
    echo "compare-builds: $binary not built; build the presets release and debug first" >&2
    exit 1
  fi
done

[[ $# -gt 0 ]] || set -- default flat canyon --seed=7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for flight in "$@"; do
  case "$flight" in
    --seed=*) args=(--seed "${flight#--seed=}") ;;
    *) args=(--scenario "$flight") ;;
  esac
  "$release" "${args[@]}" --trace "$work/release.trace" >/dev/null
  "$debug" "${args[@]}" --trace "$work/debug.trace" >/dev/null
  if ! cmp -s "$work/release.trace" "$work/debug.trace"; then
    first=$(diff "$work/release.trace" "$work/debug.trace" | sed -n '2p' | cut -c1-120)
    echo "compare-builds: $flight: traces of -O2 and -O0 differ, first at: $first" >&2
    exit 1
  fi
  echo "compare-builds: $flight: identical traces ($(grep -vc '^#' "$work/release.trace") lines)"
done

# The two plug-in builds side by side over more flights, with lander-sim
# compare: every output byte of every step must agree. The sanitized
# simulator runs it, as the sanitized plug-in needs its runtime loaded first.
comparison=$("$debug" compare --plugin build/release/plugin/ai_interface.so \
  --plugin build/debug/plugin/ai_interface.so --scenarios default,canyon --seeds 1..6 \
  --time-limit 40 --json "$work/compare.json" 2>&1) || {
  echo "compare-builds: lander-sim compare failed:" >&2
  echo "$comparison" >&2
  exit 1
}
identical=$(grep '^identical ' <<<"$comparison")
if ! [[ "$identical" =~ ^identical\ +([0-9]+)\ of\ ([0-9]+)\ flights && "${BASH_REMATCH[1]}" == "${BASH_REMATCH[2]}" ]]; then
  echo "compare-builds: the -O2 and -O0 plug-ins differ:" >&2
  echo "$comparison" >&2
  exit 1
fi
echo "compare-builds: lander-sim compare: identical ${BASH_REMATCH[1]} of ${BASH_REMATCH[2]} flights"
