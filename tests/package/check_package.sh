#!/usr/bin/env bash
# The package a pilot downloads, unpacked as a pilot would.
#   check_package.sh zip      one top folder with the expected files; every
#                             checksum verifies and covers every file; the
#                             modules are the bytes of the Windows build; the
#                             zip is made again, under another time zone and
#                             umask, to the same bytes
#   check_package.sh render   the Windows workbench under Wine checks the
#                             unpacked excerpt (no warning, every gauge placed)
#                             and draws it with the unpacked modules, every
#                             module loaded, to the PNG bytes the native
#                             workbench draws of the same excerpt
set -euo pipefail
mode=$1
dist=${KESTRIN_WINDOWS_DIST:-${KESTRIN_DEFAULT_WINDOWS_DIST:?}}
version=$(tools/package.sh version)
name=kestrin-gauges-$version
zip=$dist/$name.zip
[ -f "$zip" ] || { echo "no $zip: ./build.sh writes it"; exit 1; }

out=$(mktemp -d -p "$PWD/build")
trap 'rm -rf "$out"' EXIT
unzip -q "$zip" -d "$out/unpacked"
top=$out/unpacked/$name
failed=0
fail() { echo "$1"; failed=1; }

check_zip() {
  local tops
  tops=$(ls -A "$out/unpacked")
  [ "$tops" = "$name" ] || fail "the zip's top level holds '$tops', not the one folder $name"
  for f in INSTALL.txt LICENSE.txt SHA256SUMS panel.cfg; do
    [ -f "$top/$f" ] || fail "no $f in the package"
  done

  # Every file but the list itself is listed, and every listed checksum holds.
  local files listed
  files=$(cd "$top" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort)
  listed=$(awk '{print $2}' "$top/SHA256SUMS" | LC_ALL=C sort)
  [ "$files" = "$listed" ] || fail "SHA256SUMS lists other files than the package holds: $(diff <(echo "$files") <(echo "$listed") | grep '^[<>]' | tr '\n' ' ')"
  (cd "$top" && sha256sum --quiet -c SHA256SUMS) || fail "a checksum in SHA256SUMS does not verify"

  # The modules, the same set and the same bytes as the Windows build's.
  local shipped built
  shipped=$(cd "$top/Gauges" && ls)
  built=$(cd "$dist/gauges" && ls -- *.gau)
  [ "$shipped" = "$built" ] || fail "Gauges/ holds '$(echo $shipped)', the build '$(echo $built)'"
  for m in $built; do
    cmp -s "$dist/gauges/$m" "$top/Gauges/$m" || fail "Gauges/$m differs from $dist/gauges/$m"
  done
  grep -q "^Version $version"$'\r$' "$top/INSTALL.txt" || fail "INSTALL.txt does not name the version $version"
  grep -q "Copyright (c) 2026 the Kestrin developers" "$top/LICENSE.txt" || fail "LICENSE.txt lacks the copyright line"
  for f in panel.cfg INSTALL.txt LICENSE.txt; do
    [ "$(grep -c $'\r$' "$top/$f")" = "$(wc -l <"$top/$f")" ] || fail "$f has lines without Windows line ends"
  done

  # The same sources make the same bytes, whatever the clock's zone and the umask.
  (umask 077 && TZ=Asia/Kathmandu tools/package.sh "$out/again" >/dev/null)
  cmp -s "$zip" "$out/again/$name.zip" ||
    fail "the zip made again differs from $zip (not reproducible, or made from other modules than dist/gauges)"
  [ $failed = 0 ] && echo "package $name.zip: $(unzip -Z1 "$zip" | wc -l) files, checksums verify, modules match, made again to the same $(wc -c <"$zip") bytes"
}

check_render() {
  local native_bin=${KESTRIN_NATIVE_BIN:?} native_gauges=${KESTRIN_NATIVE_GAUGES:?}
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=d"
  # Wine sees this folder's files through relative paths.
  local rel
  rel=$(realpath --relative-to="$PWD" "$top")
  local exe
  exe=$(realpath --relative-to="$PWD" "$dist/bin/kestrin-panel.exe")
  wine "$exe" render --panel "$rel/panel.cfg" --gauges "$rel/Gauges" -o "$rel/../windows.png" 2>"$out/render.err" ||
    fail "the Windows workbench could not draw the excerpt: $(cat "$out/render.err")"
  if grep -q 'kestrin-panel' "$out/render.err"; then fail "drawing the excerpt reported: $(cat "$out/render.err")"; fi

  # The workbench's reading of a panel.cfg finds no problem in the excerpt:
  # every gauge placed, not one warning.
  local report summary count
  report=$(wine "$exe" check "$rel/panel.cfg" --gauges "$rel/Gauges" | tr -d '\r')
  summary=$(head -1 <<<"$report")
  count=$(ls "$top/Gauges" | wc -l)
  [[ $summary == *": 1 windows, $count of $count gauges placed, 0 warnings" ]] ||
    fail "check finds a problem in the excerpt: $report"

  # Every module in Gauges/ is on the panel and ran an update.
  wine "$exe" trace --panel "$rel/panel.cfg" --gauges "$rel/Gauges" --update 1 -o "$rel/../windows.jsonl"
  local loaded shipped
  loaded=$(grep -o '"module":"[^"]*"' "$out/unpacked/windows.jsonl" | cut -d'"' -f4 | LC_ALL=C sort -u)
  shipped=$(cd "$top/Gauges" && ls | sed 's/\.gau$//' | LC_ALL=C sort)
  [ "$loaded" = "$shipped" ] || fail "the excerpt runs '$(echo $loaded)', the package holds '$(echo $shipped)'"

  "$native_bin/kestrin-panel" render --panel "$top/panel.cfg" --gauges "$native_gauges" -o "$out/native.png"
  cmp -s "$out/native.png" "$out/unpacked/windows.png" ||
    fail "the Windows build draws the unpacked excerpt differently from the native build"
  [ $failed = 0 ] && echo "the unpacked excerpt: '$summary'; $(echo "$loaded" | wc -l) modules loaded under Wine, drawn to the native build's $(wc -c <"$out/native.png") PNG bytes"
  if [ -n "${KESTRIN_PACKAGE_RENDER:-}" ]; then cp "$out/unpacked/windows.png" "$KESTRIN_PACKAGE_RENDER"; fi
}

case $mode in
zip) check_zip ;;
render) check_render ;;
*) echo "usage: check_package.sh zip | render" >&2; exit 2 ;;
esac
exit $failed
