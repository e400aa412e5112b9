#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
# Usage: scripts/install-deps.sh [--windows] [--browser] [--fuzz]
#   --windows  also the i686 MinGW cross compiler and Wine (32-bit) to run it.
#   --fuzz     also clang and its runtime libraries (libFuzzer, sanitizers).
#   --browser  also Chromium and Node.js for the browser tests, and their
#              driver (playwright-core, from tests/sim/browser/package-lock.json,
#              with `npm ci`; it uses the system's Chromium, no browser download).
# As root it runs apt-get; otherwise it prints the exact command and stops.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev parallel
          python3 python3-jsonschema)
need_i386=0
browser=0
for arg in "$@"; do
  case "$arg" in
    --windows)
      packages+=(g++-mingw-w64-i686 wine wine32:i386)
      need_i386=1
      ;;
    --fuzz)
      packages+=(clang libclang-rt-dev)
      ;;
    --browser)
      packages+=(chromium)
      # A machine may have Node.js from elsewhere; Debian's only when it has none.
      if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
        packages+=(nodejs npm)
      fi
      browser=1
      ;;
    *)
      echo "install-deps.sh: unknown option '$arg' (expected --windows, --browser or --fuzz)" >&2
      exit 2
      ;;
  esac
done

install_packages() {
  local missing=()
  for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0

  local arch_step=""
  if [[ $need_i386 -eq 1 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    arch_step="dpkg --add-architecture i386 && "
  fi
  local command_line="${arch_step}apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y ${missing[*]}"

  if [[ $(id -u) -ne 0 ]]; then
    echo "missing packages: ${missing[*]}" >&2
    echo "install them as root with: $command_line" >&2
    exit 1
  fi

  echo "installing: ${missing[*]}" >&2
  if [[ -n "$arch_step" ]]; then dpkg --add-architecture i386; fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# The browser tests' driver, exactly as locked; again only when the lock
# changed since the last install.
install_browser_driver() {
  local dir=tests/sim/browser
  if [[ -f $dir/node_modules/.package-lock.json && ! $dir/package-lock.json -nt $dir/node_modules/.package-lock.json ]]; then
    return 0
  fi
  echo "installing the browser tests' driver: npm ci in $dir" >&2
  (cd "$dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
}

install_packages
if [[ $browser -eq 1 ]]; then install_browser_driver; fi
