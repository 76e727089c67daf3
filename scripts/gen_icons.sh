#!/usr/bin/env bash
# Renders app/resources/vantrel.svg into the PNG sizes of the hicolor icon
# theme, app/resources/icons/vantrel-SIZE.png. Run it after changing the SVG
# and commit the PNGs with it (needs rsvg-convert from librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../app/resources"
mkdir -p icons
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" vantrel.svg -o "icons/vantrel-$size.png"
done
