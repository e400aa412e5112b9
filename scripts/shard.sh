#!/usr/bin/env bash
# Splits a seed range into shards and flies them on an existing job engine:
# each shard is one `lander-sim batch` (or `compare`, SHARD_COMMAND) writing
# its own JSON lines, and `lander-sim summarize` merges them into the summary
# (or comparison) one run over the whole range would print.
#
# Usage:
#   scripts/shard.sh ranges A..B SHARDS
#       prints the shards' seed ranges, one per line (what the others use)
#   scripts/shard.sh parallel A..B SHARDS OUTDIR [BATCH ARGS...]
#       runs the shards with GNU parallel, then summarises OUTDIR/shard-*.jsonl
#       (OUTDIR is empty, or holds the shards of the same range and count)
#
# Relative paths (OUTDIR, LANDER_SIM, paths in BATCH ARGS) are the caller's:
# relative to the directory this is run from.
#
# Environment for `parallel`:
#   LANDER_SIM      the lander-sim to run (default: this repository's
#                   build/release/sim/lander-sim)
#   SHARD_COMMAND   batch (the default) or compare (give --plugin A --plugin B
#                   in BATCH ARGS; each shard writes paired records)
#   SHARD_JOBS      shards run at once on each host (default: 1; each shard
#                   already starts one worker per core, set -j in BATCH ARGS)
#   SHARD_SSHLOGIN  hosts for GNU parallel's --sshlogin, e.g. ":,8/alice@big1,bob@big2"
#                   (":" is this machine). LANDER_SIM and every path in BATCH
#                   ARGS (the plug-in) must exist on each host at the same path.
#                   A remote shard's lines come back over ssh into
#                   OUTDIR/shard-N.jsonl when it ends.
# Locally each shard appends to OUTDIR/shard-N.jsonl as its flights finish
# and resumes from it, so running the same command again after an interrupt
# flies only what is missing. Each shard is reported as it ends, with how
# many are done. For Slurm see scripts/shard.sbatch.
set -euo pipefail

me=shard.sh
repo=$(cd "$(dirname "$0")/.." && pwd)
usage() {
  sed -n '5,10p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

# A..B and the shard count, checked; sets first, last, shards.
parse_range() {
  if [[ ! "$1" =~ ^([0-9]{1,10})\.\.([0-9]{1,10})$ ]]; then
    echo "$me: expected a seed range A..B, got '$1'" >&2; exit 2
  fi
  first=$((10#${BASH_REMATCH[1]})) last=$((10#${BASH_REMATCH[2]}))
  if (( first > last || last > 4294967295 )); then
    echo "$me: expected A <= B < 2^32, got '$1'" >&2; exit 2
  fi
  # At most ten digits, so the count cannot wrap around in shell arithmetic.
  if [[ ! "$2" =~ ^[0-9]{1,10}$ ]] || (( 10#$2 < 1 || 10#$2 > 4294967296 )); then
    echo "$me: expected a shard count from 1 to 2^32, got '$2'" >&2; exit 2
  fi
  shards=$((10#$2))
  local count=$((last - first + 1))
  (( shards > count )) && shards=$count
  return 0
}

# Shard k of n gets an even share; the first (count mod n) get one more.
print_ranges() {
  local count=$((last - first + 1)) start=$first k size
  for ((k = 0; k < shards; k++)); do
    size=$((count / shards + (k < count % shards ? 1 : 0)))
    echo "$start..$((start + size - 1))"
    start=$((start + size))
  done
}

# Passes the shards' stderr through, adding to each "shard N done" line how
# many of them are done.
report_shards() {
  local line done_count=0
  while IFS= read -r line; do
    if [[ "$line" == "$me: shard "*" done "* ]]; then
      done_count=$((done_count + 1))
      line="$line, $done_count of $shards done"
    fi
    echo "$line" >&2
  done
}

[[ $# -ge 1 ]] || usage
command=$1
shift
case "$command" in
  ranges)
    [[ $# -eq 2 ]] || usage
    parse_range "$1" "$2"
    print_ranges
    ;;
  parallel)
    [[ $# -ge 3 ]] || usage
    parse_range "$1" "$2"
    out=$3
    shift 3
    sim=${LANDER_SIM:-$repo/build/release/sim/lander-sim}
    run=${SHARD_COMMAND:-batch}
    [[ $run == batch || $run == compare ]] ||
      { echo "$me: SHARD_COMMAND must be batch or compare, got '$run'" >&2; exit 2; }
    command -v parallel >/dev/null ||
      { echo "$me: GNU parallel not found; run: bash scripts/install-deps.sh" >&2; exit 1; }
    [[ -x "$sim" ]] || { echo "$me: $sim: not an executable lander-sim (set LANDER_SIM)" >&2; exit 1; }
    mkdir -p "$out"
    # The folder's shard files belong to one split of one range, named in
    # OUTDIR/shards.ranges: running again with the same split resumes it;
    # another range or count would mix in stale shards, and is refused.
    wanted=$(print_ranges)
    manifest="$out/shards.ranges"
    if [[ -e "$manifest" ]]; then
      if [[ "$(cat "$manifest")" != "$wanted" ]]; then
        echo "$me: $out holds the shards of another run ($(head -c 200 "$manifest" | tr '\n' ' '));" \
          "give an empty folder, or the same range and shard count to resume" >&2
        exit 2
      fi
    elif compgen -G "$out/shard-*" >/dev/null; then
      echo "$me: $out holds shard files of another run; give an empty folder" >&2
      exit 2
    else
      printf '%s\n' "$wanted" >"$manifest"
    fi
    # Quoted once for the shell that runs each job (here or on a remote host).
    args=$(printf ' %q' "$@")
    sim_q=$(printf '%q' "$sim")
    # Each shard says when it is done (parallel prints a job's stderr as it
    # ends); report_shards counts those lines.
    done_line="echo \"$me: shard {#} done (seeds {})\" >&2"
    echo "$me: flying seeds $first..$last in $shards shards, ${SHARD_JOBS:-1} at a time" >&2
    if [[ -z "${SHARD_SSHLOGIN:-}" ]]; then
      { print_ranges | parallel --halt now,fail=1 --jobs "${SHARD_JOBS:-1}" \
          "$sim_q $run --seeds {} --jsonl $(printf '%q' "$out")/shard-{#}.jsonl --resume$args >/dev/null && $done_line" \
          2>&1 >&3 3>&- | report_shards; } 3>&1
    else
      # Remote shards print their lines on stdout, which parallel brings back
      # into the shard's file (stderr beside it as .err).
      { print_ranges | parallel --halt now,fail=1 --jobs "${SHARD_JOBS:-1}" \
          --sshlogin "$SHARD_SSHLOGIN" --results "$out/shard-{#}.jsonl" \
          "$sim_q $run --seeds {} --jsonl -$args && $done_line" \
          2>&1 >&3 3>&- | report_shards; } 3>&1
      rm -f "$out"/shard-*.jsonl.seq
    fi
    # This run's shards only.
    files=()
    for ((k = 1; k <= shards; k++)); do files+=("$out/shard-$k.jsonl"); done
    "$sim" summarize "${files[@]}"
    ;;
  *)
    usage
    ;;
esac
