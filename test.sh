#!/usr/bin/env bash
# The same set-up and build as build.sh, then every test: the unit and
# workbench tests, the artwork check, the live page in headless Chromium, the
# Windows workbench under Wine, the same tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and every fuzz target for a bounded time
# (KESTRIN_FUZZ_SECONDS, default 30).
set -euo pipefail
cd "$(dirname "$0")"
start=$(date +%s)

./build.sh
# playwright-core for the live page's test (it drives Debian's chromium) and test-results-parser, the
# JUnit reader kestrin-panel test's file is checked with, as the lock file pins them.
npm ci --prefix tests/page --no-audit --no-fund --loglevel=error

export WINEPREFIX="$PWD/build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=d"
stop_wine() { wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT

jobs=$(nproc)
ctest --preset native -j "$jobs"

cmake --preset asan >/dev/null
cmake --build build/asan -j "$jobs"
ctest --preset asan -j "$jobs" -LE wine

cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j "$jobs" --target kestrin_fuzzers
fuzz/run.sh "${KESTRIN_FUZZ_SECONDS:-30}"

echo "test: all passed in $(( $(date +%s) - start )) s"
