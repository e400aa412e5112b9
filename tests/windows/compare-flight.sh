#!/usr/bin/env bash
# Flies one scenario with the Windows simulator and DLL under Wine and with
# the Linux simulator and library natively, and fails unless the traces are
# equal step for step and the flight reports (the final state in full
# precision) are equal, but for the identities of the plug-in and simulator.
#
# Usage: compare-flight.sh WINE WINDOWS_SIM WINDOWS_DLL NATIVE_SIM NATIVE_LIBRARY OUT_DIR FLIGHT
# FLIGHT is a built-in scenario name, seed=N for a random one, or
# seed=N:GENERATOR for one of another generator (hard, cave, ...), each
# optionally with @perturbed.
set -euo pipefail

me=compare-flight
if [[ $# -ne 7 ]]; then
  echo "usage: $me WINE WINDOWS_SIM WINDOWS_DLL NATIVE_SIM NATIVE_LIBRARY OUT_DIR FLIGHT" >&2
  exit 2
fi
wine=$1 windows_sim=$2 windows_dll=$3 native_sim=$4 native_library=$5 out_dir=$6 flight=$7
for file in "$windows_sim" "$windows_dll" "$native_sim" "$native_library"; do
  [[ -f "$file" ]] || { echo "$me: $file: no such file" >&2; exit 1; }
done
# FLIGHT@perturbed: the same flight under every kind of condition at once,
# so the random streams and the perturbed step are checked across platforms.
conditions=()
case "$flight" in
  *@perturbed)
    conditions=(--wind 0.05,-0.02 --turbulence 1 --gust-time 0.5 --sensor-noise 0.5
                --sensor-noise-misses 0.3 --dropout 0.05 --latency 1 --gravity-error 0.1
                --thrust-error -0.05 --turn-rate-error 0.05 --perturbation-seed 9) ;;
esac
case "${flight%@perturbed}" in
  seed=*:*) seed=${flight%@perturbed}; seed=${seed#seed=}; args=(--seed "${seed%%:*}" --generator "${seed#*:}") ;;
  seed=*) seed=${flight%@perturbed}; args=(--seed "${seed#seed=}") ;;
  *) args=(--scenario "${flight%@perturbed}") ;;
esac
args+=("${conditions[@]}")
out="$out_dir/$flight"
mkdir -p "$out"
rm -f "$out"/*.trace "$out"/*.json "$out"/*.flight

if ! "$native_sim" "${args[@]}" --plugin "$native_library" \
       --trace "$out/native.trace" --json "$out/native.json" >"$out/native.txt" 2>&1; then
  echo "$me: $flight: the Linux simulator failed:" >&2
  cat "$out/native.txt" >&2
  exit 1
fi
if ! "$wine" "$windows_sim" "${args[@]}" --plugin "$windows_dll" \
       --trace "$out/windows.trace" --json "$out/windows.json" >"$out/windows.txt" 2>&1 </dev/null; then
  echo "$me: $flight: the Windows simulator failed under $wine:" >&2
  cat "$out/windows.txt" >&2
  exit 1
fi

# The first line where two files differ, as "LINE<TAB>A<TAB>B", or nothing.
first_difference() {
  awk 'NR == FNR { a[FNR] = $0; n = FNR; next }
       { if (!(FNR in a) || a[FNR] != $0) { print FNR "\t" a[FNR] "\t" $0; found = 1; exit } }
       END { if (!found && FNR < n) print FNR + 1 "\t" a[FNR + 1] "\t(end of file)" }' "$1" "$2"
}

difference=$(first_difference "$out/native.trace" "$out/windows.trace")
if [[ -n "$difference" ]]; then
  IFS=$'\t' read -r line native windows <<<"$difference"
  step=${native%% *}
  [[ "$native" == \#* || "$line" -le 5 ]] && where="header line $line" || where="step $step"
  echo "$me: $flight: the Windows and the Linux traces differ, first at $where" >&2
  echo "  linux:   ${native:0:200}" >&2
  echo "  windows: ${windows:0:200}" >&2
  echo "  (both traces: $out)" >&2
  exit 1
fi
# The reports without who flew and how long its Ticks took: the plug-in files
# (and their hashes) differ by design, the two simulators may come from
# different configure runs, and wall time is never the same twice.
without_identity() {
  sed '/^  "\(lander_sim\|plugin\|tick_timing\)": {$/,/^  },\{0,1\}$/d' "$1" >"$1.flight"
}
without_identity "$out/native.json"
without_identity "$out/windows.json"
difference=$(first_difference "$out/native.json.flight" "$out/windows.json.flight")
if [[ -n "$difference" ]]; then
  IFS=$'\t' read -r line native windows <<<"$difference"
  echo "$me: $flight: equal traces, but the flight reports differ at line $line:" >&2
  echo "  linux:   $native" >&2
  echo "  windows: $windows" >&2
  exit 1
fi
echo "$me: $flight: equal traces ($(grep -vc '^#' "$out/native.trace") lines) and reports"
