#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 300).
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   targets: exports scenario render
#
# Each target starts from its committed seeds (fuzz/corpus/NAME) and the
# inputs that once found a fault (fuzz/regressions/NAME); what it learns is
# kept in build/fuzz/corpus/NAME between runs. A finding is written to
# build/fuzz/findings/ and the script fails; copy the input into
# fuzz/regressions/NAME/ once the fault is fixed, so CTest replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-300}"
shift || true
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(exports scenario render)

bash scripts/install-deps.sh --fuzz
# LANDER_WERROR=ON in the environment (as CI sets it) makes warnings errors.
cmake --preset fuzz ${LANDER_WERROR:+-DLANDER_WERROR=$LANDER_WERROR} >/dev/null
cmake --build --preset fuzz >/dev/null

declare -A max_len=([exports]=16384 [scenario]=16384 [render]=65536)
# The exports fuzzer grows its inputs at once rather than slowly from the
# seeds' size, so long call sequences (a whole flight's worth) are tried.
declare -A extra=([exports]="-len_control=0" [scenario]="" [render]="-len_control=0")
status=0
mkdir -p build/fuzz/findings
for name in "${targets[@]}"; do
  binary="build/fuzz/fuzz/${name}_fuzz"
  [[ -x "$binary" ]] || { echo "fuzz.sh: no target '$name'" >&2; exit 2; }
  work="build/fuzz/corpus/$name"
  mkdir -p "$work"
  log="build/fuzz/${name}.log"
  echo "fuzzing $name for $seconds s (log: $log)"
  dict=()
  [[ -f "fuzz/$name.dict" ]] && dict=(-dict="fuzz/$name.dict")
  # shellcheck disable=SC2086  # extra holds whole flags, split on purpose
  if ! "$binary" "$work" "fuzz/corpus/$name" "fuzz/regressions/$name" \
      "${dict[@]}" ${extra[$name]} -max_len="${max_len[$name]}" -max_total_time="$seconds" \
      -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="build/fuzz/findings/${name}-" >"$log" 2>&1; then
    echo "fuzz.sh: $name found a fault; see $log and build/fuzz/findings/" >&2
    tail -n 40 "$log" >&2
    status=1
    continue
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  rate=$(grep -o 'exec/s: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || echo "?")
  echo "  $name: $runs inputs, $rate exec/s, coverage $cov edges, no fault"
done
exit $status
