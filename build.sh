#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the twenty modules (dist/gauges/*.gau
# for Windows, build/native/dist/gauges/*.so for Linux) and both workbenches.
#   ./build.sh         set up and build
#   ./build.sh bench   also run the drawing benchmarks
set -euo pipefail
cd "$(dirname "$0")"
start=$(date +%s)

tools/setup.sh

jobs=$(nproc)
cmake --preset native >/dev/null
cmake --build build/native -j "$jobs"
cmake --preset windows >/dev/null
cmake --build build/windows -j "$jobs"

echo "build: done in $(( $(date +%s) - start )) s; modules in dist/gauges"
