#!/usr/bin/env bash
# Sets up, builds and starts the utility. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
cd build/bin
exec ./korvane-utility "$@"
