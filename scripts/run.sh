#!/usr/bin/env bash
# Sets up, builds the utility and starts it. Arguments go to the program.
# Only the program and its translations (build/bin/language/) are built;
# scripts/test.sh builds the tests, fuzz targets and tools as well.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build --target korvane-utility -j"$(nproc)"
cd build/bin
exec ./korvane-utility "$@"
