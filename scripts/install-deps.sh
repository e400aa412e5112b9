#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
# Usage: scripts/install-deps.sh [--windows] [--browser] [--fuzz] [--video]
#   --windows  also the i686 MinGW cross compiler and Wine (32-bit) to run it.
#   --fuzz     also clang and its runtime libraries (libFuzzer, sanitizers).
#   --video    also ffmpeg, for scripts/record-video.sh's MP4 and GIF.
#   --browser  also Chromium and Node.js for the browser tests, and their
#              driver (playwright-core, from tests/sim/browser/package-lock.json,
#              with `npm ci`; it uses the system's Chromium, no browser download).
# As root it runs apt-get; otherwise it prints the exact command and stops.
set -euo pipefail
cd "$(dirname "$0")/.."

# help2man makes the man pages, lintian checks the Debian package (both in
# the build and its tests; without them those steps are skipped);
# python3-jsonschema validates the JSON outputs against their schemas; jq
# formats the robustness table (scripts/robustness.sh).
packages=(cmake make g++ libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev parallel
  help2man lintian python3 python3-jsonschema jq)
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
    --video)
      packages+=(ffmpeg)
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
      echo "install-deps.sh: unknown option '$arg' (expected --windows, --browser, --fuzz or --video)" >&2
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

# The oldest Node.js the locked driver declares it runs on, as "major.minor"
# (its "engines" range in package-lock.json, a plain ">=X[.Y[.Z]]").
driver_node_floor() {
  local range
  range=$(sed -n '/"node_modules\/playwright-core"/,/^    }/p' tests/sim/browser/package-lock.json |
    sed -n 's/.*"node": *"\(.*\)".*/\1/p' | head -n 1)
  if [[ "$range" =~ ^\>=\ *([0-9]+)(\.([0-9]+))? ]]; then
    echo "${BASH_REMATCH[1]}.${BASH_REMATCH[3]:-0}"
  else
    echo "0.0"
  fi
}

# Node.js must be one the driver runs on; an older one is named with what
# to do, and the driver is not installed (the browser tests then skip and
# say why; in CI they fail), instead of `npm ci` failing less clearly.
check_node_version() {
  local found floor
  found=$(node --version 2>/dev/null || true)
  floor=$(driver_node_floor)
  if [[ ! "$found" =~ ^v([0-9]+)\.([0-9]+) ]]; then
    echo "install-deps.sh: warning: cannot tell the version of node ('${found:-no output}'); the browser tests need Node.js $floor or newer" >&2
    return 1
  fi
  local major=${BASH_REMATCH[1]} minor=${BASH_REMATCH[2]}
  if (( major < ${floor%.*} || (major == ${floor%.*} && minor < ${floor#*.}) )); then
    echo "install-deps.sh: warning: node $found ($(command -v node)) is too old for the browser tests' driver, which needs Node.js $floor or newer (tests/sim/browser/package-lock.json)." >&2
    local debian=""
    (( ${floor%.*} <= 18 )) && debian=" (Debian bookworm's own nodejs, 18.x, is new enough: apt-get install nodejs npm)"
    echo "  To run the browser tests put a newer node first on PATH$debian; until then they are skipped." >&2
    return 1
  fi
  return 0
}

# The browser tests' driver, exactly as locked; again only when the lock
# changed since the last install. npm's warnings stay visible.
install_browser_driver() {
  local dir=tests/sim/browser
  check_node_version || return 0
  if [[ -f $dir/node_modules/.package-lock.json && ! $dir/package-lock.json -nt $dir/node_modules/.package-lock.json ]]; then
    return 0
  fi
  echo "installing the browser tests' driver: npm ci in $dir" >&2
  (cd "$dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=warn >/dev/null)
}

install_packages
if [[ $browser -eq 1 ]]; then install_browser_driver; fi
