#!/usr/bin/env bash
# Builds everything with AddressSanitizer + UndefinedBehaviorSanitizer and
# runs the whole suite in it, except the streams of more than 4 GiB (an hour
# under the sanitizers) and PBKDF2's millions of iterations (scripts/test.sh
# runs both); then builds the thread suite with ThreadSanitizer and runs it,
# with the digest tests of vantrel-cli on several workers. Any sanitizer
# finding fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
asan=${ASAN_BUILD_DIR:-build-asan}
tsan=${TSAN_BUILD_DIR:-build-tsan}
# LeakSanitizer reports at exit, so a test process that leaks fails.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

cmake -S . -B "$asan" -G Ninja -DVANTREL_WERROR=ON -DVANTREL_SANITIZE=ON
cmake --build "$asan" -j2
ctest --test-dir "$asan" --output-on-failure -j2 -E 'MoreThanFourGiB|MillionsOfIterations'

cmake -S . -B "$tsan" -G Ninja -DVANTREL_WERROR=ON -DVANTREL_SANITIZE_THREAD=ON \
  -DVANTREL_BUILD_APP=OFF
cmake --build "$tsan" -j2 --target threads_tests work_pool_tests parallel_digests_tests cli_tests
ctest --test-dir "$tsan" --output-on-failure -L threads
# vantrel-cli digest on several workers, the program itself built with
# ThreadSanitizer: a finding ends it with an error on standard error, which
# the tests compare.
ctest --test-dir "$tsan" --output-on-failure -j2 -R '^Jobs/CliDigest\.'
