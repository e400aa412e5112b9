#!/usr/bin/env bash
# Runs a command and passes only if it exits with the given status and its
# error output contains the given text.
# Usage: expect-status.sh STATUS TEXT COMMAND [ARGS...]
set -uo pipefail
me=expect-status
if [[ $# -lt 3 ]]; then
  echo "usage: $me STATUS TEXT COMMAND [ARGS...]" >&2
  exit 2
fi
want=$1 text=$2
shift 2
errors=$("$@" 2>&1 >/dev/null </dev/null)
status=$?
if [[ $status -ne $want ]]; then
  echo "$me: $*: exit status $status, expected $want; it said: $errors" >&2
  exit 1
fi
if [[ "$errors" != *"$text"* ]]; then
  echo "$me: $*: the error output lacks '$text'; it said: $errors" >&2
  exit 1
fi
echo "$me: $*: status $status and '$text', as expected"
