#!/usr/bin/env bash
# Installs the Debian packages that building and testing Vantrel needs, if
# any is missing. Runs apt-get update once, and only when something is missing.
set -euo pipefail

# fonts-liberation2 gives the window a sans serif whose widths come close to
# those its fixed layout was drawn for; without it the window falls back to
# the standard sans serif.
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libssl-dev libcrypto++-dev libcrypto++-utils libcli11-dev time qt6-base-dev fonts-liberation2
          "$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
