#!/usr/bin/env bash
# A seed range as a Slurm job array: array task k flies shard k+1 of
# scripts/shard.sh's split with one `lander-sim batch` over all the cores
# Slurm gave it, appending its JSON lines to OUT/shard-(k+1).jsonl. A task
# that is requeued or run again resumes from its file. Afterwards:
#   lander-sim summarize OUT/shard-*.jsonl
#
# Usage (from the source folder, with lander-sim and the plug-in on a file
# system every node sees):
#   SEEDS=1..1000000 SHARDS=100 OUT=$PWD/shards LANDER_SIM=$PWD/build/release/sim/lander-sim \
#     sbatch --array=0-99 scripts/shard.sbatch [BATCH ARGS, e.g. --plugin PATH]
# --array must run 0 to SHARDS-1.
#SBATCH --job-name=lander-sim
#SBATCH --cpus-per-task=16
#SBATCH --time=12:00:00
#SBATCH --output=lander-sim-%A_%a.out
set -euo pipefail

: "${SEEDS:?set SEEDS=A..B}" "${SHARDS:?set SHARDS=N}" "${OUT:?set OUT=folder}"
: "${LANDER_SIM:?set LANDER_SIM=path/to/lander-sim}"
: "${SLURM_ARRAY_TASK_ID:?run this with sbatch --array=0-$((SHARDS - 1))}"

# sbatch runs a copy of this script from its spool folder; the split comes
# from the submit folder's scripts/shard.sh.
cd "${SLURM_SUBMIT_DIR:-.}"
shard=$((SLURM_ARRAY_TASK_ID + 1))
range=$(bash scripts/shard.sh ranges "$SEEDS" "$SHARDS" | sed -n "${shard}p")
if [[ -z "$range" ]]; then
  echo "shard.sbatch: task $SLURM_ARRAY_TASK_ID: no shard $shard in $SEEDS split $SHARDS ways" >&2
  exit 0
fi
mkdir -p "$OUT"
exec "$LANDER_SIM" batch --seeds "$range" -j "${SLURM_CPUS_PER_TASK:-1}" \
  --jsonl "$OUT/shard-$shard.jsonl" --resume "$@"
