#!/usr/bin/env bash
# The README's robustness table: both plug-in builds (the design's,
# plugin/ai_interface, and the opt-in one, plugin-optin/ai_interface) flown
# over walk and hard seeds at a few levels of each condition, one
# `lander-sim batch --sweep` per condition. Each build and generator keeps
# one record file and every sweep resumes from it, so the flights without
# conditions (the first level of every sweep) are flown once.
# Prints the table as Markdown on stdout; records and summaries stay in OUT.
# Usage: scripts/robustness.sh OUT [SEEDS] [-j N]      (SEEDS default 1..60)
# LANDER_SIM names the executable (default build/release/sim/lander-sim).
set -euo pipefail
cd "$(dirname "$0")/.."

[[ $# -ge 1 ]] || { echo "usage: scripts/robustness.sh OUT [SEEDS] [-j N]" >&2; exit 2; }
out=$1
shift
seeds=1..60
if [[ $# -gt 0 && $1 != -* ]]; then seeds=$1; shift; fi
jobs=(-j 6)
[[ $# -eq 0 ]] || jobs=("$@")

sim=${LANDER_SIM:-build/release/sim/lander-sim}  # LANDER_SIM: another executable
builds=(design:build/release/plugin/ai_interface.so opt-in:build/release/plugin-optin/ai_interface.so)
generators=(walk hard)
# One sweep per condition; the first value of each is "off".
sweeps=(
  "wind=0,0.1,0.2"
  "turbulence=0,2,10"
  "sensor_noise=0,0.5 sensor_noise_misses=0,0.5"
  "dropout=0,0.2,0.5"
  "gravity_error=0,0.3"
  "thrust_error=0,-0.3"
  "latency=0,1,3"
  "integrator=exact,euler"
)
for file in "$sim" "${builds[@]#*:}"; do
  [[ -f $file ]] || { echo "robustness: $file not built; build the release preset first" >&2; exit 1; }
done
command -v jq >/dev/null || { echo "robustness: needs jq (scripts/install-deps.sh)" >&2; exit 1; }
mkdir -p "$out"

for build in "${builds[@]}"; do
  for generator in "${generators[@]}"; do
    for i in "${!sweeps[@]}"; do
      args=()
      for s in ${sweeps[$i]}; do args+=(--sweep "$s"); done
      nice -n 10 "$sim" batch --plugin "${build#*:}" --seeds "$seeds" --generator "$generator" \
        "${args[@]}" "${jobs[@]}" --jsonl "$out/${build%%:*}-$generator.jsonl" --resume \
        --json "$out/${build%%:*}-$generator-$i.json" >/dev/null
    done
  done
done

# One row per level (the first level, all conditions off, once), one column
# per build and generator: the landing rate, then the change in points
# against no conditions and McNemar's p.
header="| condition |"
rule="|---|"
for build in "${builds[@]}"; do
  for generator in "${generators[@]}"; do
    header+=" ${build%%:*}, $generator |"
    rule+="---|"
  done
done
echo "$header"
echo "$rule"
cell() {  # file level
  jq -r --argjson l "$2" '.summary.sweep.levels[$l] |
    (100 * .landing_rate * 10 | round / 10 | tostring) + " %" +
    (if .level == 0 then "" else
       " (" + (if .change >= 0 then "+" else "" end) + (100 * .change * 10 | round / 10 | tostring) +
       ", p " + (if .mcnemar_p < 0.001 then "<0.001" else (.mcnemar_p * 1000 | round / 1000 | tostring) end) + ")"
     end)' "$1"
}
for i in "${!sweeps[@]}"; do
  first=$out/design-walk-$i.json
  levels=$(jq '.summary.sweep.levels | length' "$first")
  for ((l = (i == 0 ? 0 : 1); l < levels; l++)); do
    label=$(jq -r --argjson l "$l" '.summary.sweep.levels[$l].label' "$first")
    [[ $l -eq 0 ]] && label="none"
    row="| $label |"
    for build in "${builds[@]}"; do
      for generator in "${generators[@]}"; do
        row+=" $(cell "$out/${build%%:*}-$generator-$i.json" "$l") |"
      done
    done
    echo "$row"
  done
done
