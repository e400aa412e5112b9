#!/usr/bin/env bash
# Saves a flight's replay page as a video, headless with Chromium: what the
# page's Record button does, without a screen.
#
# Usage: scripts/record-video.sh FLIGHT.html OUT.webm [--from S] [--to T] [--speed X]
#   FLIGHT.html  a page written by lander-sim --html (or batch --html)
#   OUT          .webm as recorded; .mp4 or .gif through ffmpeg (install-deps.sh --video)
#   --from S, --to T  the span in the flight's time (default: all of it)
#   --speed X    playback speed as on the page (default 1): the video lasts (T - S) / X seconds
# Needs Chromium, Node.js and the browser tests' driver: bash scripts/install-deps.sh --browser.
# Relative paths are the caller's.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
command -v node >/dev/null 2>&1 ||
  { echo "record-video.sh: node not found; run: bash scripts/install-deps.sh --browser" >&2; exit 1; }
exec node "$repo/scripts/record-video.mjs" "$@"
