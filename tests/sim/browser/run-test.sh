#!/usr/bin/env bash
# Runs one browser test under Node. Without Node the test is skipped (77),
# except in CI, where every browser test must run.
set -euo pipefail
if ! command -v node >/dev/null 2>&1; then
  if [[ "${CI:-}" == "true" ]]; then
    echo "browser test: node is not installed (CI=true, so this fails)" >&2
    exit 1
  fi
  echo "browser test skipped: node is not installed"
  exit 77
fi
exec node "$@"
