#!/usr/bin/env bash
# Installs what is missing, builds the window and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

extra=()
[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && extra=(xvfb xauth)
scripts/install-deps.sh "${extra[@]}"
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target vantrel-app

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: this machine has no screen for the window."
  echo "Start it on a virtual screen with:  xvfb-run -a $build/app/vantrel-app"
  exit 1
fi
exec "$build/app/vantrel-app"
