#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
# Usage: scripts/install-deps.sh [--windows | --fuzz]
#   --windows  also the i686 MinGW cross compiler and Wine (32-bit) to run it.
#   --fuzz     also clang and its runtime libraries (libFuzzer, sanitizers).
# As root it runs apt-get; otherwise it prints the exact command and stops.
set -euo pipefail

packages=(cmake make g++ libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev)
need_i386=0
if [[ "${1:-}" == "--windows" ]]; then
  packages+=(g++-mingw-w64-i686 wine wine32:i386)
  need_i386=1
elif [[ "${1:-}" == "--fuzz" ]]; then
  packages+=(clang libclang-rt-dev)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

arch_step=""
if [[ $need_i386 -eq 1 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  arch_step="dpkg --add-architecture i386 && "
fi
command_line="${arch_step}apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y ${missing[*]}"

if [[ $(id -u) -ne 0 ]]; then
  echo "missing packages: ${missing[*]}" >&2
  echo "install them as root with: $command_line" >&2
  exit 1
fi

echo "installing: ${missing[*]}" >&2
if [[ -n "$arch_step" ]]; then dpkg --add-architecture i386; fi
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
