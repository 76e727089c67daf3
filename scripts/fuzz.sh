#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time on its
# seed corpus (fuzz/corpus/TARGET). Fails on the first finding; the input that
# found it is left as crash-*, leak-* or timeout-* in the work folder.
#   scripts/fuzz.sh [SECONDS per target, default 30] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
build=${FUZZ_BUILD_DIR:-build-fuzz}
targets=("$@")
[ ${#targets[@]} -eq 0 ] &&
  targets=(format_fuzz text_coding_fuzz coding_stream_fuzz decrypt_fuzz registry_fuzz
    description_fuzz seal_header_fuzz seal_armor_fuzz)

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVANTREL_BUILD_FUZZ=ON \
  -DVANTREL_WERROR=ON -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_APP=OFF -DVANTREL_BUILD_CLI=OFF
cmake --build "$build" --target "${targets[@]}"

work="$build/fuzz-work"
for target in "${targets[@]}"; do
  echo "== $target: ${seconds} s"
  # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
  rm -rf "${work:?}/$target"
  mkdir -p "$work/$target/corpus"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/$target/" \
    "$work/$target/corpus" "fuzz/corpus/$target" 2>"$work/$target/log" || {
      tail -n 60 "$work/$target/log"
      echo "fuzz: $target found a fault; input kept in $work/$target/" >&2
      exit 1
    }
  grep -E "DONE|^Done" "$work/$target/log" | tail -n 2 || true
done
echo "fuzz: every target ran clean"
