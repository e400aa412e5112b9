#!/usr/bin/env bash
# Determinism across optimisation levels: flies the same scenarios with the
# optimised build (build/release) and the unoptimised, sanitized build
# (build/debug), each with its own plug-in libraries (the design's,
# plugin/ai_interface, and the opt-in one, plugin-optin/ai_interface), and
# requires identical traces; then compares each library's two builds over
# more flights (walk and hard seeds) with lander-sim compare.
# Usage: scripts/compare-builds.sh [SCENARIO|--seed=N|--seed=N:GENERATOR ...], each
# optionally FLIGHT@perturbed
set -euo pipefail
cd "$(dirname "$0")/.."

libraries=(plugin/ai_interface.so plugin-optin/ai_interface.so)
for build in release debug; do
  for file in sim/lander-sim "${libraries[@]}"; do
    if [[ ! -f "build/$build/$file" ]]; then
      echo "compare-builds: build/$build/$file not built; build the presets release and debug first" >&2
      exit 1
    fi
  done
done

[[ $# -gt 0 ]] || set -- default flat canyon --seed=7 --seed=42:hard --seed=231:hard --seed=7@perturbed
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# FLIGHT@perturbed: under every kind of condition at once, so the random
# streams and the perturbed step are checked across optimisation levels.
perturbed=(--wind 0.05,-0.02 --turbulence 1 --gust-time 0.5 --sensor-noise 0.5
           --sensor-noise-misses 0.3 --dropout 0.05 --latency 1 --gravity-error 0.1
           --thrust-error -0.05 --turn-rate-error 0.05 --perturbation-seed 9)
for flight in "$@"; do
  base=${flight%@perturbed}
  case "$base" in
    --seed=*:*) seed=${base#--seed=}; args=(--seed "${seed%%:*}" --generator "${seed#*:}") ;;
    --seed=*) args=(--seed "${base#--seed=}") ;;
    *) args=(--scenario "$base") ;;
  esac
  [[ $flight == *@perturbed ]] && args+=("${perturbed[@]}")
  for library in "${libraries[@]}"; do
    for build in release debug; do
      # The wall-clock limit only guards against a hang: the sanitized build
      # flies a long flight (a timeout of 18,000 steps) in about a minute.
      if ! "build/$build/sim/lander-sim" "${args[@]}" --plugin "build/$build/$library" \
             --wall-limit 900 --trace "$work/$build.trace" >"$work/$build.out" 2>&1; then
        echo "compare-builds: $flight: the $build build failed with $library:" >&2
        cat "$work/$build.out" >&2
        exit 1
      fi
    done
    if ! cmp -s "$work/release.trace" "$work/debug.trace"; then
      first=$(diff "$work/release.trace" "$work/debug.trace" | sed -n '2p' | cut -c1-120)
      echo "compare-builds: $flight, $library: traces of -O2 and -O0 differ, first at: $first" >&2
      exit 1
    fi
    echo "compare-builds: $flight, $library: identical traces ($(grep -vc '^#' "$work/release.trace") lines)"
  done
done

# Each library's two builds side by side over more flights, with lander-sim
# compare: every output byte of every step must agree. The sanitized
# simulator runs it, as the sanitized plug-in needs its runtime loaded first.
for library in "${libraries[@]}"; do
  for generator in walk hard; do
    flights=(--seeds 1..6 --generator "$generator")
    [[ $generator == walk ]] && flights+=(--scenarios default,canyon)
    comparison=$(build/debug/sim/lander-sim compare --plugin "build/release/$library" \
      --plugin "build/debug/$library" "${flights[@]}" \
      --time-limit 40 --json "$work/compare.json" 2>&1) || {
      echo "compare-builds: lander-sim compare failed with $library ($generator seeds):" >&2
      echo "$comparison" >&2
      exit 1
    }
    identical=$(grep '^identical ' <<<"$comparison")
    if ! [[ "$identical" =~ ^identical\ +([0-9]+)\ of\ ([0-9]+)\ flights && "${BASH_REMATCH[1]}" == "${BASH_REMATCH[2]}" ]]; then
      echo "compare-builds: the -O2 and -O0 builds of $library differ ($generator seeds):" >&2
      echo "$comparison" >&2
      exit 1
    fi
    echo "compare-builds: lander-sim compare, $library, $generator seeds: identical ${BASH_REMATCH[1]} of ${BASH_REMATCH[2]} flights"
  done
done
