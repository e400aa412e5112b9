#!/usr/bin/env bash
# Runs the load check against the Windows DLL under Wine and against the Linux
# library natively, and fails unless both print exactly the same.
#
# Usage: compare-smoke.sh WINE WINDOWS_SMOKE WINDOWS_DLL NATIVE_SMOKE NATIVE_LIBRARY OUT_DIR
set -euo pipefail

me=compare-smoke
if [[ $# -ne 6 ]]; then
  echo "usage: $me WINE WINDOWS_SMOKE WINDOWS_DLL NATIVE_SMOKE NATIVE_LIBRARY OUT_DIR" >&2
  exit 2
fi
wine=$1 windows_smoke=$2 windows_dll=$3 native_smoke=$4 native_library=$5 out_dir=$6
for file in "$windows_smoke" "$windows_dll" "$native_smoke" "$native_library"; do
  [[ -f "$file" ]] || { echo "$me: $file: no such file" >&2; exit 1; }
done
mkdir -p "$out_dir"

if ! "$native_smoke" "$native_library" >"$out_dir/native.txt"; then
  echo "$me: $native_smoke failed on $native_library" >&2
  exit 1
fi
if ! "$wine" "$windows_smoke" "$windows_dll" >"$out_dir/windows.txt"; then
  echo "$me: $windows_smoke failed under $wine on $windows_dll" >&2
  exit 1
fi

if ! cmp -s "$out_dir/native.txt" "$out_dir/windows.txt"; then
  echo "$me: the Windows and the Linux build differ; first differences:" >&2
  diff "$out_dir/native.txt" "$out_dir/windows.txt" | head -n 20 >&2 || true
  exit 1
fi
echo "identical: $(wc -l <"$out_dir/native.txt") lines ($out_dir/native.txt)"
