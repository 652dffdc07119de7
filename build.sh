#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the twenty modules (dist/gauges/*.gau
# for Windows, build/native/dist/gauges/*.so for Linux) and both workbenches.
# Draws the built-in panel in the cruise state to dist/preview/panel.png and
# every bitmap on one contact sheet, dist/artwork/contact_sheet.png. Packs the
# release a pilot installs, dist/kestrin-gauges-<version>.zip, and the Windows
# workbench for gauge authors, dist/kestrin-panel-<version>-windows.zip
# (tools/package.sh).
#   ./build.sh         set up and build
#   ./build.sh bench   also run the drawing benchmarks (they end with the ratio lines)
#                      and the live page's (rate, core share, bytes a second, click to picture)
#                      and kestrin-panel test's (our tests' seconds, one test against a trace)
#   ./build.sh golden  also rewrite the golden images the tests compare that differ (tests/golden)
#   ./build.sh artwork first draw resources/ anew from the artwork descriptions
#                      (tools/artwork), as a new row of modules.cmake needs
set -euo pipefail
cd "$(dirname "$0")"
start=$(date +%s)
case "${1:-}" in
"" | bench | golden | artwork) ;;
*) echo "usage: ./build.sh [bench | golden | artwork]" >&2; exit 2 ;;
esac

tools/setup.sh

if [ "${1:-}" = artwork ]; then
  # The artwork program alone: the other presets refuse a module whose bitmaps are not drawn yet.
  cmake --preset artwork >/dev/null
  cmake --build build/artwork -j "$(nproc)"
  build/artwork/dist/bin/artwork write --resources resources
  echo "artwork: resources/ drawn; git status resources shows what changed"
fi

jobs=$(nproc)
cmake --preset native >/dev/null
cmake --build build/native -j "$jobs"
mkdir -p dist/preview dist/artwork
build/native/dist/bin/kestrin-panel render -o dist/preview/panel.png
build/native/dist/bin/artwork sheet -o dist/artwork/contact_sheet.png
cmake --preset windows >/dev/null
cmake --build build/windows -j "$jobs"
packages=$(tools/package.sh | sed "s|^$PWD/||" | tr '\n' ' ')

echo "build: done in $(( $(date +%s) - start )) s; modules in dist/gauges, the panel in dist/preview/panel.png, the packages ${packages% }"

case "${1:-}" in
bench)
  build/native/dist/bin/kestrin_bench
  node bench/live_page.mjs build/native/dist/bin/kestrin-panel build/native/dist/gauges
  node bench/panel_test.mjs build/native/dist/bin/kestrin-panel build/native/dist/gauges build/native/fixtures
  ;;
golden)
  # The golden test folders take the pictures that differ (kestrin-panel test
  # says which), and every test that compares a golden image of its own
  # writes its reference anew (and passes); a test that fails for another
  # reason does not stop the rewrite.
  status=0
  build/native/dist/bin/kestrin-panel test tests/golden --accept || status=$?
  KESTRIN_REFRESH_GOLDEN=1 ctest --preset native -j "$jobs" -LE wine || status=$?
  echo "golden: references rewritten; look at the changed ones (git status tests/golden) before committing"
  if [ "$status" -ne 0 ]; then echo "golden: some other tests failed (see above)" >&2; exit "$status"; fi
  ;;
esac
