#!/usr/bin/env bash
# Runs the same workbench command natively and under Wine and compares the output byte for byte.
#   wine_check.sh trace SCENARIO.json
#   wine_check.sh fixture-trace SCENARIO.json   (on the test fixture modules)
#   wine_check.sh inspect MODULE
#   wine_check.sh render [SCENARIO.json]          (the PNG of the panel, byte for byte)
set -euo pipefail
mode=$1 what=$2
native_bin=${KESTRIN_NATIVE_BIN:?}
native_gauges=${KESTRIN_NATIVE_GAUGES:?}
dist=${KESTRIN_WINDOWS_DIST:-${KESTRIN_DEFAULT_WINDOWS_DIST:?}}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=d"
# Wine sees this folder's files through relative paths.
rel() { realpath --relative-to="$PWD" "$1"; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

trace() { # native gauges, windows gauges
  "$native_bin/kestrin-panel" trace --scenario "$what" --gauges "$1" -o "$out/native.jsonl"
  wine "$(rel "$dist/bin/kestrin-panel.exe")" trace --scenario "$(rel "$what")" --gauges "$(rel "$2")" \
    -o "$(rel "$out")/windows.jsonl"
}

case $mode in
trace) trace "$native_gauges" "$dist/gauges" ;;
fixture-trace) trace "${KESTRIN_NATIVE_FIXTURES:?}" "$dist/fixtures" ;;
render)
  scenario=()
  [ "$what" = panel ] || scenario=(--scenario "$what")
  "$native_bin/kestrin-panel" render "${scenario[@]}" --gauges "$native_gauges" -o "$out/native.png"
  [ "$what" = panel ] || scenario=(--scenario "$(rel "$what")")
  wine "$(rel "$dist/bin/kestrin-panel.exe")" render "${scenario[@]}" --gauges "$(rel "$dist/gauges")" \
    -o "$(rel "$out")/windows.png"
  if cmp -s "$out/native.png" "$out/windows.png"; then
    echo "identical: $(wc -c <"$out/native.png") bytes of PNG"
    exit 0
  fi
  echo "the Windows build draws differently ($what); the two PNGs differ"
  exit 1
  ;;
inspect)
  "$native_bin/kestrin-panel" inspect "$native_gauges/$what.so" >"$out/native.jsonl"
  wine "$(rel "$dist/bin/kestrin-panel.exe")" inspect "$(rel "$dist/gauges/$what.gau")" >"$out/windows.jsonl"
  ;;
*) echo "usage: wine_check.sh trace SCENARIO | inspect MODULE" >&2; exit 2 ;;
esac

if ! cmp -s "$out/native.jsonl" "$out/windows.jsonl"; then
  echo "the Windows build differs from the native one ($mode $what):"
  diff <(tr ',' '\n' <"$out/native.jsonl") <(tr ',' '\n' <"$out/windows.jsonl") | head -40
  exit 1
fi
echo "identical: $(wc -l <"$out/native.jsonl") lines, $(wc -c <"$out/native.jsonl") bytes"
