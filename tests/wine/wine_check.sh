#!/usr/bin/env bash
# Checks the Windows workbench under Wine against the native one: the same
# command run by both and the outputs compared byte for byte, or the test
# verb run on the tests the native build keeps the expectations of.
#   wine_check.sh test NAME gauges|fixtures PATH...  (the test verb with the shipped modules or the
#                                                     fixtures; a failure's report is test-report/wine_NAME)
#   wine_check.sh inspect MODULE
#   wine_check.sh render [SCENARIO.json]          (the PNG of the panel, byte for byte;
#                                                  KESTRIN_WINDOWS_VECTORS=LEVEL limits the Windows side's vectors)
#   wine_check.sh current                         (the Windows build is as new as the sources)
#   wine_check.sh crash FIXTURE [--click ...]     (a crashing fixture module: the same report and status 3)
#   wine_check.sh lint MODULE...                  (lint of the shipped modules: the same lines and status)
#   wine_check.sh lint-fixtures MODULE...         (lint of the fixture modules: the same lines and status)
#   wine_check.sh lint-windows FIXTURE TEXT       (the Windows workbench's lint of a fixture: TEXT, status 1)
#   wine_check.sh lint-gau-on-linux FIXTURE TEXT  (the Linux workbench lints a .gau's file: TEXT, the note, status 1;
#                                                 the note's command, run from another folder, says TEXT too)
#   wine_check.sh kestrin-wine MODULE             (tools/kestrin-wine as the Linux workbench prints it, absolute paths)
set -euo pipefail
mode=$1 what=${2:-}
native_bin=${KESTRIN_NATIVE_BIN:?}
native_gauges=${KESTRIN_NATIVE_GAUGES:?}
dist=${KESTRIN_WINDOWS_DIST:-${KESTRIN_DEFAULT_WINDOWS_DIST:?}}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=d"


# A Windows build older than the sources would show up as differences that
# are no fault of the code: the checks wait for this one, which says so.
# (Only for this tree's own build; KESTRIN_WINDOWS_DIST may name any other.)
if [ "$mode" = current ]; then
  if [ -z "${KESTRIN_WINDOWS_DIST:-}" ] && [ -f build/windows/build.ninja ] &&
    ! ninja -C build/windows -n 2>/dev/null | grep -q '^ninja: no work to do'; then
    echo "the Windows build in $dist is older than the sources: rebuild the Windows preset"
    echo "  (cmake --build build/windows, or ./build.sh), then run the Wine tests again"
    exit 1
  fi
  echo "the Windows build is up to date"
  exit 0
fi
# Wine sees this folder's files through relative paths.
rel() { realpath --relative-to="$PWD" "$1"; }
if [ "$mode" = test ]; then
  # The expectations are the native build's; a failure leaves its report beside the native tests' reports.
  modules=$3
  shift 3
  exec wine "$(rel "$dist/bin/kestrin-panel.exe")" test "$@" --gauges "$(rel "$dist/$modules")" \
    --report "$(rel "$native_bin/../..")/test-report/wine_$what"
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

case $mode in
crash)
  shift 2
  # The report names the same module, element and routine; only the kind of fault may be worded differently.
  set +e
  "$native_bin/kestrin-panel" trace --gauge "${KESTRIN_NATIVE_FIXTURES:?}/$what.so" "$@" >/dev/null 2>"$out/native.txt"
  native_status=$?
  wine "$(rel "$dist/bin/kestrin-panel.exe")" trace --gauge "$(rel "$dist/fixtures/$what.gau")" "$@" >/dev/null 2>"$out/windows.txt"
  windows_status=$?
  set -e
  native_line=$(sed 's/ crashed (.*$/ crashed/' "$out/native.txt")
  windows_line=$(sed 's/ crashed (.*$/ crashed/' "$out/windows.txt")
  echo "native ($native_status): $(cat "$out/native.txt")"
  echo "windows ($windows_status): $(cat "$out/windows.txt")"
  [ "$native_status" = 3 ] && [ "$windows_status" = 3 ] && [ -n "$native_line" ] && [ "$native_line" = "$windows_line" ]
  exit
  ;;
render)
  scenario=()
  [ "$what" = panel ] || scenario=(--scenario "$what")
  "$native_bin/kestrin-panel" render "${scenario[@]}" --gauges "$native_gauges" -o "$out/native.png"
  [ "$what" = panel ] || scenario=(--scenario "$(rel "$what")")
  # KESTRIN_WINDOWS_VECTORS: the Windows build on a lesser vector path than its processor's.
  env ${KESTRIN_WINDOWS_VECTORS:+KESTRIN_VECTORS=$KESTRIN_WINDOWS_VECTORS} \
    wine "$(rel "$dist/bin/kestrin-panel.exe")" render "${scenario[@]}" --gauges "$(rel "$dist/gauges")" \
    -o "$(rel "$out")/windows.png"
  if cmp -s "$out/native.png" "$out/windows.png"; then
    echo "identical: $(wc -c <"$out/native.png") bytes of PNG"
    exit 0
  fi
  echo "the Windows build draws differently ($what); the two PNGs differ:"
  name=wine_render_$(basename "$what" .json)
  cp "$out/native.png" "$out/$name.png"
  "${KESTRIN_PNG_COMPARE:?}" "$name" "$out" "$out/windows.png" || true
  exit 1
  ;;
kestrin-wine)
  # Absolute paths as separate arguments and after an option's =.
  placed=$(tools/kestrin-wine check "$PWD/tests/fixtures/panels/regional_jet/panel.cfg" --gauges="$(realpath "$dist/gauges")" | head -1)
  echo "check: $placed"
  case $placed in *": 4 windows, 7 of 9 gauges placed, 4 warnings") ;; *) exit 1 ;; esac
  # The command the Linux workbench prints for a .gau named by its full path, run as printed from a
  # folder on another drive than the one that maps / (the prefix's C:), where / alone means C:\.
  command=$("$native_bin/kestrin-panel" inspect "$(realpath "$dist/gauges/$what.gau")" 2>&1 | sed -n 's/^  //p' | tail -1) || true
  echo "printed: $command"
  (cd "${WINEPREFIX:-build/wine-prefix}/drive_c" && bash -c "$command") >"$out/windows.jsonl"
  "$native_bin/kestrin-panel" inspect "$native_gauges/$what.so" >"$out/native.jsonl"
  ;;
lint | lint-fixtures)
  shift
  native_dir=$native_gauges windows_dir=$dist/gauges
  if [ "$mode" = lint-fixtures ]; then native_dir=${KESTRIN_NATIVE_FIXTURES:?} windows_dir=$dist/fixtures; fi
  set +e
  "$native_bin/kestrin-panel" lint --gauges "$native_dir" "$@" >"$out/native.jsonl"
  native_status=$?
  wine "$(rel "$dist/bin/kestrin-panel.exe")" lint --gauges "$(rel "$windows_dir")" "$@" >"$out/windows.jsonl"
  windows_status=$?
  set -e
  if [ "$native_status" != "$windows_status" ]; then
    echo "lint ends with status $native_status natively and $windows_status on the Windows workbench"
    exit 1
  fi
  # Only the kind of a crash may be worded differently, as in the crash reports.
  sed -i 's/ crashed ([^)]*)/ crashed/' "$out/native.jsonl" "$out/windows.jsonl"
  mode=inspect # compared as lines
  ;;
lint-windows)
  # A finding only a Windows module has, on the Windows workbench: TEXT, and status 1.
  set +e
  wine "$(rel "$dist/bin/kestrin-panel.exe")" lint --gauges "$(rel "$dist/fixtures")" "$what" >"$out/windows.txt"
  status=$?
  set -e
  cat "$out/windows.txt"
  grep -qF "${3:?}" "$out/windows.txt" && [ "$status" = 1 ]
  exit
  ;;
lint-gau-on-linux)
  # The Linux workbench reads a Windows module's file without loading it: its file-level findings, then the note.
  set +e
  "$native_bin/kestrin-panel" lint "$dist/fixtures/$what.gau" >"$out/native.txt"
  status=$?
  set -e
  cat "$out/native.txt"
  grep -qF "${3:?}" "$out/native.txt" && grep -q "^note .*tools/kestrin-wine lint" "$out/native.txt" && [ "$status" = 1 ]
  # The note's command runs as printed from another folder, and the Windows workbench says the same finding.
  command=$(sed -n 's/^note .*: run the Windows workbench on it, //p' "$out/native.txt")
  (cd / && eval "$command") >"$out/from_elsewhere.txt" 2>&1 || true
  cat "$out/from_elsewhere.txt"
  grep -qF "${3:?}" "$out/from_elsewhere.txt"
  exit
  ;;
inspect)
  "$native_bin/kestrin-panel" inspect "$native_gauges/$what.so" >"$out/native.jsonl"
  wine "$(rel "$dist/bin/kestrin-panel.exe")" inspect "$(rel "$dist/gauges/$what.gau")" >"$out/windows.jsonl"
  ;;
*) echo "usage: wine_check.sh test NAME gauges|fixtures PATH... | inspect MODULE | render [SCENARIO] | current | crash FIXTURE | kestrin-wine MODULE" >&2; exit 2 ;;
esac

if ! cmp -s "$out/native.jsonl" "$out/windows.jsonl"; then
  echo "the Windows build differs from the native one ($mode $what):"
  # Tables: whole lines, as they stand.
  diff "$out/native.jsonl" "$out/windows.jsonl" | head -40
  exit 1
fi
echo "identical: $(wc -l <"$out/native.jsonl") lines, $(wc -c <"$out/native.jsonl") bytes"
