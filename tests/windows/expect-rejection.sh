#!/usr/bin/env bash
# Proves the export/import check catches faults: it must fail on the given DLL
# and name every listed problem.
#
# Usage: expect-rejection.sh CHECKER OBJDUMP DLL EXPECTED_MESSAGE...
set -uo pipefail

me=expect-rejection
if [[ $# -lt 4 ]]; then
  echo "usage: $me CHECKER OBJDUMP DLL EXPECTED_MESSAGE..." >&2
  exit 2
fi
checker=$1 objdump=$2 dll=$3
shift 3

output=$(bash "$checker" "$objdump" "$dll" 2>&1)
status=$?
if [[ $status -eq 0 ]]; then
  echo "$me: $dll: the check accepted a DLL it must reject" >&2
  exit 1
fi
failed=0
for expected in "$@"; do
  if ! grep -qF -- "$expected" <<<"$output"; then
    echo "$me: $dll: the check did not report: $expected" >&2
    failed=1
  fi
done
[[ $failed -eq 0 ]] || { printf '%s\n' "$output" >&2; exit 1; }
printf '%s\n' "$output"
