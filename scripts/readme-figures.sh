#!/usr/bin/env bash
# Regenerates the README's figures of both plug-in builds: for each set of
# seeds, `lander-sim compare` of the design's library (A) against the opt-in
# library (B), by kind of terrain, as Markdown; the tables replace what lies
# between the "figures" markers in README.md.
# Usage: scripts/readme-figures.sh [-j N]   (build the release preset first)
# Each flight may take 900 s of wall time (FIGURES_WALL_LIMIT), far above the
# few seconds a flight takes, so that a loaded machine cannot turn a slow
# flight into an error and change the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=(-j 6)
[[ $# -ge 2 && $1 == -j ]] && jobs=(-j "$2")

build=${LANDER_BUILD:-build/release}  # LANDER_BUILD: another build folder
sim=$build/sim/lander-sim
for file in "$sim" "$build/plugin/ai_interface.so" "$build/plugin-optin/ai_interface.so"; do
  [[ -f $file ]] || { echo "readme-figures: $file not built; build the release preset first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sets=("--seeds 1..400" "--seeds 1..500 --generator hard" "--seeds 501..800 --generator hard")
{
  echo "<!-- figures: begin (made by scripts/readme-figures.sh; do not edit by hand) -->"
  echo
  echo "A is \`plugin/ai_interface\` (the design's rules), B is \`plugin-optin/ai_interface\`"
  echo "(the opt-in rules). Each set: \`lander-sim compare --plugin A --plugin B SEEDS --by kind\`."
  for set in "${sets[@]}"; do
    # shellcheck disable=SC2086  # the set is words on purpose
    nice -n 10 "$sim" compare --plugin "$build/plugin/ai_interface.so" \
      --plugin "$build/plugin-optin/ai_interface.so" $set --by kind "${jobs[@]}" \
      --wall-limit "${FIGURES_WALL_LIMIT:-900}" \
      --markdown "$work/set.md" >"$work/set.out" 2>&1 || {
      echo "readme-figures: lander-sim compare $set failed:" >&2
      cat "$work/set.out" >&2
      exit 1
    }
    echo
    echo "#### \`$set\`"
    echo
    sed 's/^### /##### /' "$work/set.md"
  done
  echo
  echo "<!-- figures: end -->"
} >"$work/figures.md"

awk -v figures="$work/figures.md" '
  /<!-- figures: begin/ { while ((getline line < figures) > 0) print line; skip = 1; next }
  /<!-- figures: end -->/ { skip = 0; next }
  !skip { print }' README.md >"$work/README.md"
grep -q "figures: begin" "$work/README.md" || {
  echo "readme-figures: README.md has no '<!-- figures: begin -->' marker" >&2
  exit 1
}
cp "$work/README.md" README.md
echo "readme-figures: README.md updated"
