#!/usr/bin/env bash
# Sets up, builds and runs every test, in four stages: the normal build,
# the whole suite again under AddressSanitizer with
# UndefinedBehaviorSanitizer, the Boost-only serial port tests under
# ThreadSanitizer, and each fuzz target for a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# Half the cores: many tests run an I/O thread and a simulated logger
# besides their own.
ctest_jobs=$(( jobs > 2 ? jobs / 2 : 1 ))

echo "== normal build"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j"$ctest_jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKORVANE_ASAN=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$ctest_jobs"

echo "== ThreadSanitizer (serial port, no Qt)"
scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DKORVANE_TSAN=ON -DKORVANE_SERIAL_ONLY=ON \
  -DCMAKE_CXX_COMPILER=clang++
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j"$ctest_jobs"

echo "== fuzzing (bounded)"
scripts/fuzz.sh 60
