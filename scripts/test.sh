#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and the
# API reference, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DVANTREL_WERROR=ON -DVANTREL_BUILD_BENCH=ON
cmake --build "$build"
# The API reference; a Doxygen warning fails it.
cmake --build "$build" --target docs
ctest --test-dir "$build" --output-on-failure -j2
