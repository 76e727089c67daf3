#!/usr/bin/env bash
# Installs the Debian packages that building and testing Vantrel needs, if
# any is missing. Runs apt-get update once, and only when something is missing.
set -euo pipefail

# dpkg-dev (dpkg-shlibdeps for the package's dependencies), desktop-file-utils
# and groff-base let the packaging tests check the .deb, the desktop entry and
# the man page.
# fonts-liberation2 gives the window a sans serif whose widths come close to
# those its fixed layout was drawn for; without it the window falls back to
# the standard sans serif.
# libcrypto++-utils brings published validation data the cipher tests read;
# zlib is a test oracle for CRC-32. clang and its runtime build the fuzz
# targets; valgrind and gdb check the command line's memory and what it
# leaves behind. time measures peak memory in bench/compare. doxygen builds
# the API reference (the target docs).
# pybind11-dev and python3-dev build the Python module, python3-pytest runs
# its tests, and python3-pycryptodome is one of their oracles;
# libpython3.11-testsuite brings CPython's own tests of hashlib, which the
# Python tests run against the module.
# b3sum is the oracle of the BLAKE3 tests (hash, keyed and derive-key modes)
# and a peer in bench/compare.
# libsodium-dev gives sealed files their primitives (X25519,
# ChaCha20-Poly1305, scrypt, the system's random bytes); age is the other
# program that the sealed-file tests exchange files with.
# rhash and php-cli are peers of the command line's tests and of the
# compatibility table (docs/compatibility.md): rhash writes the CRC-32 lists
# (tagged and SFV) that digest -c must read, and rhash and PHP's hash()
# compute the published HAVAL, Tiger, RIPEMD and Snefru that the table's
# claims are checked against.
# xvfb and xauth give the window tests X screens of chosen sizes (xvfb-run),
# on which x11-utils' xprop reads the window's class.
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libssl-dev libcrypto++-dev libcrypto++-utils libcli11-dev qt6-base-dev zlib1g-dev
          fonts-liberation2 clang libclang-rt-14-dev valgrind gdb dpkg-dev desktop-file-utils
          groff-base time doxygen pybind11-dev python3-dev python3-pytest python3-pycryptodome
          libpython3.11-testsuite b3sum libsodium-dev age rhash php-cli xvfb xauth x11-utils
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
