#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, side by side, over its corpus.
#   fuzz/run.sh [SECONDS]     (default 30 each)
# New inputs go to build/fuzz/found/<target>/, never into the committed
# corpus; a crash is written to build/fuzz/crashes/<target>/ and fails the
# run. Keep it as a regression case: copy it into fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
bin=build/fuzz/fuzzers
pids=() names=()
for target in "$bin"/fuzz_*; do
  name=${target##*/fuzz_}
  mkdir -p "build/fuzz/found/$name" "build/fuzz/crashes/$name" "build/fuzz/logs"
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="build/fuzz/crashes/$name/" \
    "build/fuzz/found/$name" "fuzz/corpus/$name" >"build/fuzz/logs/$name.log" 2>&1 &
  pids+=($!) names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'Done [0-9]* runs' "build/fuzz/logs/$name.log" | tail -1 || true)
    echo "fuzz: $name: ${runs:-done}, no crash"
  else
    echo "fuzz: $name: FAILED (build/fuzz/logs/$name.log, build/fuzz/crashes/$name/)"
    tail -30 "build/fuzz/logs/$name.log"
    failed=1
  fi
done
exit $failed
