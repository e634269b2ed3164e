#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time:
#   scripts/fuzz.sh [seconds per target, default 60]
# New inputs go to a scratch folder; the kept corpus in tests/fuzz/corpus is
# only read. A crash fails the run and leaves its input in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
root=$PWD
scripts/setup.sh
cmake -S . -B build-fuzz -DKORVANE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
targets=()
for dir in tests/fuzz/corpus/*/; do
  targets+=("fuzz_$(basename "$dir")")
done
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  scratch=$(mktemp -d)
  echo "== $t for ${seconds}s"
  log=build-fuzz/$t.log
  if ! (cd build-fuzz && ASAN_OPTIONS=detect_leaks=1 \
        LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0 \
        "./bin/$t" -max_total_time="$seconds" "$scratch" "../tests/fuzz/corpus/$name") >"$log" 2>&1; then
    cat "$log"
    echo "$t failed"
    exit 1
  fi
  grep -E '^(#[0-9]+.*DONE|Done [0-9]+ runs)' "$log" | tail -n 1
  rm -rf "$scratch"
done
