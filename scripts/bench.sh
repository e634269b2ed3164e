#!/usr/bin/env bash
# Builds the benchmarks in their own Release build and runs all four; every
# figure is measured in this one run. Not part of the test suite.
#   scripts/bench.sh [build-dir]      (default: build-bench)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"

if ! command -v gpsbabel >/dev/null 2>&1; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends gpsbabel
fi

cmake -S "$root" -B "$build" -DKORVANE_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_download bench_paths bench_gpsbabel -j"$(nproc)" >/dev/null

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
cd "$build/bin"

status=0
run() { "$@" || status=1; }

echo "== 1. End to end: window, serial link, pseudo-terminal, simulated logger"
run ./bench_download --end2end
echo
echo "   the same, the logger paced at 100 x the line rate (for comparison)"
run ./bench_download --end2end --pace 100
echo
echo "== 2. At the line rate"
run ./bench_download --linerate
echo
echo "== 3. Receive path, sentence path, day-file writing (x_line_rate: throughput over 11,520 B/s)"
run ./bench_paths --benchmark_min_time=0.5
echo
echo "== 4. Against GPSBabel"
run ./bench_gpsbabel

exit $status
