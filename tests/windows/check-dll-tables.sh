#!/usr/bin/env bash
# Reads a Windows DLL's export and import tables with objdump -p and fails
# unless it exports exactly the plug-in's five entry points under their plain
# (undecorated) names and imports only DLLs that every Windows system has.
#
# Usage: check-dll-tables.sh OBJDUMP DLL
# Prints the two tables on success; one line per problem on stderr and exit
# status 1 otherwise.
set -euo pipefail

me=check-dll-tables
if [[ $# -ne 2 ]]; then
  echo "usage: $me OBJDUMP DLL" >&2
  exit 2
fi
objdump=$1
dll=$2

[[ -f "$dll" ]] || { echo "$me: $dll: no such file" >&2; exit 1; }
if ! dump=$("$objdump" -p "$dll" 2>&1); then
  echo "$me: $dll: $objdump -p failed: $(head -n 1 <<<"$dump")" >&2
  exit 1
fi
grep -q 'file format pei-i386' <<<"$dump" ||
  { echo "$me: $dll: not a 32-bit x86 Windows image" >&2; exit 1; }

# Named exports, the number of entries in the export address table (each one
# an export, named or by ordinal only), forwarders, and imported DLL names.
mapfile -t names < <(awk '
  /^\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
  inside && /^\t\[ *[0-9]+\]/       { print $NF; next }
  inside                            { inside = 0 }' <<<"$dump")
address_entries=$(awk '
  /^Export Address Table -- / { inside = 1; next }
  inside && /^\t\[ *[0-9]+\]/ { n++; next }
  inside                      { inside = 0 }
  END                         { print n + 0 }' <<<"$dump")
forwarders=$(grep -c 'Forwarder RVA' <<<"$dump" || true)
mapfile -t imports < <(sed -n 's/^\tDLL Name: //p' <<<"$dump")

expected=(Set_Callback_Functions Init Tick Get_AI_Name Cleanup)
problems=()

if ! grep -q 'The Export Tables' <<<"$dump"; then
  problems+=("has no export table")
fi
for name in "${expected[@]}"; do
  found=0
  for have in "${names[@]}"; do [[ "$have" == "$name" ]] && found=1; done
  [[ $found -eq 1 ]] || problems+=("does not export $name under that plain name")
done
for have in "${names[@]}"; do
  wanted=0
  for name in "${expected[@]}"; do [[ "$have" == "$name" ]] && wanted=1; done
  [[ $wanted -eq 1 ]] || problems+=("exports $have, which is not one of the five entry points")
done
if [[ $address_entries -ne ${#names[@]} ]]; then
  problems+=("has $address_entries export address entries but ${#names[@]} named exports (exports by ordinal only)")
fi
if [[ $forwarders -ne 0 ]]; then
  problems+=("forwards $forwarders exports to other DLLs")
fi

# DLLs present on every supported Windows system; the compiler's runtime
# (libgcc_s_*, libstdc++-*, libwinpthread-*) is not among them.
is_system_dll() {
  local lower=${1,,}
  case "$lower" in
    kernel32.dll | msvcrt.dll | ntdll.dll | user32.dll | advapi32.dll) return 0 ;;
    api-ms-win-*.dll) return 0 ;;
  esac
  return 1
}
for dll_name in "${imports[@]}"; do
  is_system_dll "$dll_name" || problems+=("imports $dll_name, which is not a system DLL")
done

if [[ ${#problems[@]} -ne 0 ]]; then
  for problem in "${problems[@]}"; do echo "$me: $dll: $problem" >&2; done
  exit 1
fi
echo "exports: ${names[*]}"
echo "imports: ${imports[*]}"
