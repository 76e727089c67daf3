#!/usr/bin/env bash
# Builds the window, starts it on a virtual screen (Xvfb) and saves a picture
# of it, as it looks right after start, to docs/screenshot.png (or to the
# file given as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-docs/screenshot.png}
build=${BUILD_DIR:-build}

if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is missing: install the Debian packages xvfb and xauth." >&2
  exit 1
fi

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target vantrel-app

# Settings of its own, so that the key field shows the default key text
# rather than the user's.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT

mkdir -p "$(dirname "$out")"
XDG_CONFIG_HOME="$config" xvfb-run -a -s "-screen 0 800x600x24" \
  "$build/app/vantrel-app" --screenshot "$out"
echo "Wrote $out"
