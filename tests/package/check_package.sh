#!/usr/bin/env bash
# The release packages (tools/package.sh), unpacked as their users would.
#   check_package.sh zip      the pilot's zip: one top folder with the expected
#                             files; every checksum verifies and covers every
#                             file; the modules are the bytes of the Windows
#                             build; the window's background is an 8-bit
#                             bitmap of the window's size in dark grey; every
#                             picture INSTALL.txt names is there and every
#                             picture is named; both zips are made again,
#                             under another time zone and umask, to the same
#                             bytes
#   check_package.sh render   the Windows workbench under Wine checks the
#                             unpacked excerpt (no warning, every gauge placed)
#                             and draws it with the unpacked modules and its
#                             background, every module loaded, to the PNG bytes
#                             of the package's preview.png and of the native
#                             workbench's drawing of the same excerpt; merged
#                             as the next window of an aircraft's panel.cfg,
#                             as INSTALL.txt says, it draws the same
#   check_package.sh author   the author's zip: its files, checksums and
#                             modules, a README naming every verb; then
#                             unpacked into an empty folder of a Wine prefix
#                             of its own that has no drive onto this machine's
#                             files, kestrin-panel.exe run from there:
#                             --version, inspect, check, render and serve
set -euo pipefail
mode=$1
root=$PWD
dist=${KESTRIN_WINDOWS_DIST:-${KESTRIN_DEFAULT_WINDOWS_DIST:?}}
version=$(tools/package.sh version)
name=kestrin-gauges-$version
zip=$dist/$name.zip
author_name=kestrin-panel-$version-windows
author_zip=$dist/$author_name.zip
for z in "$zip" "$author_zip"; do
  [ -f "$z" ] || { echo "no $z: ./build.sh writes it"; exit 1; }
done

out=$(mktemp -d -p "$PWD/build")
cleanup() { rm -rf "$out"; }
trap cleanup EXIT
failed=0
fail() { echo "$1"; failed=1; }

# What every package holds: one top folder, the files named, each checksum
# verifying and every file listed, text with Windows line ends, the modules
# as the Windows build made them.
check_common() { # zip, top folder's name, gauges folder in it, files...
  local z=$1 top_name=$2 gauges_dir=$3
  shift 3
  local unpacked=$out/$top_name.unpacked top
  unzip -q "$z" -d "$unpacked"
  top=$unpacked/$top_name
  local tops
  tops=$(ls -A "$unpacked")
  [ "$tops" = "$top_name" ] || fail "$(basename "$z"): its top level holds '$tops', not the one folder $top_name"
  for f in "$@" SHA256SUMS LICENSE.txt CHANGES.txt; do
    [ -f "$top/$f" ] || fail "$(basename "$z"): no $f"
  done
  local files listed
  files=$(cd "$top" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort)
  listed=$(awk '{print $2}' "$top/SHA256SUMS" | LC_ALL=C sort)
  [ "$files" = "$listed" ] ||
    fail "$(basename "$z"): SHA256SUMS lists other files than it holds: $(diff <(echo "$files") <(echo "$listed") | grep '^[<>]' | tr '\n' ' ')"
  (cd "$top" && sha256sum --quiet -c SHA256SUMS) || fail "$(basename "$z"): a checksum in SHA256SUMS does not verify"
  local shipped built
  shipped=$(cd "$top/$gauges_dir" && ls)
  built=$(cd "$dist/gauges" && ls -- *.gau)
  [ "$shipped" = "$built" ] || fail "$(basename "$z"): $gauges_dir/ holds '$(echo $shipped)', the build '$(echo $built)'"
  for m in $built; do
    cmp -s "$dist/gauges/$m" "$top/$gauges_dir/$m" || fail "$(basename "$z"): $gauges_dir/$m differs from $dist/gauges/$m"
  done
  grep -q "Copyright (c) 2026 the Kestrin developers" "$top/LICENSE.txt" || fail "$(basename "$z"): LICENSE.txt lacks the copyright line"
  local text
  while read -r text; do
    [ "$(grep -c $'\r$' "$top/$text")" = "$(wc -l <"$top/$text")" ] || fail "$(basename "$z"): $text has lines without Windows line ends"
  done < <(cd "$top" && find . \( -name '*.txt' -o -name '*.cfg' \) | sed 's|^\./||')
}

# A bitmap's header as the simulator reads it: width, height, bits per pixel.
bitmap_header() {
  echo "$(od -An -j18 -N4 -tu4 "$1") $(od -An -j22 -N4 -td4 "$1") $(od -An -j28 -N2 -tu2 "$1")" | tr -s ' ' | sed 's/^ //'
}

check_zip() {
  check_common "$zip" "$name" Gauges INSTALL.txt panel.cfg preview.png
  local top=$out/$name.unpacked/$name
  grep -q "^Version $version"$'\r$' "$top/INSTALL.txt" || fail "INSTALL.txt does not name the version $version"

  # The window's background: file= names it, beside panel.cfg, as large as
  # the window, 8 bits a pixel, and no pixel the transparent black.
  local background size header
  background=$(tr -d '\r' <"$top/panel.cfg" | sed -n 's/^file=//p')
  size=$(tr -d '\r' <"$top/panel.cfg" | sed -n 's/^size_mm=//p' | tr ',' ' ')
  if [ -z "$background" ] || [ ! -f "$top/$background" ]; then
    fail "panel.cfg names the background '$background', which the package does not hold beside it"
  else
    header=$(bitmap_header "$top/$background")
    [ "$header" = "$size 8" ] || fail "$background: width, height and bits a pixel are '$header', not the window's '$size 8'"
    # A plain bitmap of one palette entry past black: every pixel index 1, the entry dark grey.
    local offset palette
    offset=$(od -An -j10 -N4 -tu4 "$top/$background" | tr -d ' ')
    palette=$(od -An -j58 -N3 -tu1 "$top/$background" | tr -s ' ' | sed 's/^ //')
    [ "$(tail -c +$((offset + 1)) "$top/$background" | tr -d '\001' | wc -c)" = 0 ] ||
      fail "$background: not one colour (palette entry 1) throughout"
    read -r b g r <<<"$palette"
    [ $((r + g + b)) -gt 0 ] && [ $((r + g + b)) -lt 240 ] ||
      fail "$background: its colour ($r, $g, $b) is not a dark grey the white readouts read over"
  fi

  # Every picture INSTALL.txt names is in the package, and every picture in it is named.
  local named pictures
  named=$(grep -oE '(pictures\\)?[a-z0-9_]+\.png' "$top/INSTALL.txt" | tr '\\' '/' | LC_ALL=C sort -u)
  pictures=$(cd "$top" && { ls -- *.png; ls pictures/*.png; } | LC_ALL=C sort -u)
  [ "$named" = "$pictures" ] ||
    fail "INSTALL.txt names pictures '$(echo $named)', the package holds '$(echo $pictures)'"
  local picture
  for picture in $pictures; do
    [ "$(head -c 8 "$top/$picture" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$picture is not a PNG"
  done

  # The same sources make the same bytes, whatever the clock's zone and the umask.
  (umask 077 && TZ=Asia/Kathmandu tools/package.sh "$out/again" >/dev/null)
  for z in "$zip" "$author_zip"; do
    cmp -s "$z" "$out/again/$(basename "$z")" ||
      fail "$(basename "$z") made again differs (not reproducible, or made from other files than the build's)"
  done
  [ $failed = 0 ] && echo "package $name.zip: $(unzip -Z1 "$zip" | wc -l) files, checksums verify, modules match," \
    "background $header, $(echo "$pictures" | wc -w) pictures named by INSTALL.txt;" \
    "both zips made again to the same $(wc -c <"$zip") and $(wc -c <"$author_zip") bytes"
}

check_render() {
  local native_bin=${KESTRIN_NATIVE_BIN:?} native_gauges=${KESTRIN_NATIVE_GAUGES:?}
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=d"
  unzip -q "$zip" -d "$out/unpacked"
  local top=$out/unpacked/$name
  # Wine sees this folder's files through relative paths.
  local rel exe
  rel=$(realpath --relative-to="$PWD" "$top")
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
  cmp -s "$top/preview.png" "$out/unpacked/windows.png" ||
    fail "the package's preview.png is not what the Windows build draws of the unpacked excerpt"
  # Merged into an aircraft's panel.cfg as INSTALL.txt says, as its next
  # window, with its background beside it, the window draws the same.
  local aircraft=$out/aircraft
  mkdir -p "$aircraft"
  cp tests/fixtures/panels/regional_jet/* "$top/Gauges"/*.gau "$top/kestrin_panel.bmp" "$aircraft/"
  local last next
  last=$(grep -oE '^\[Window[0-9]{2}\]' "$aircraft/panel.cfg" | tr -dc '0-9\n' | sort -n | tail -1)
  next=$(printf '%02d' $((10#$last + 1)))
  awk -v title="Window$next=Kestrin Panel" '
    /^\[/ { if (in_titles) print title; in_titles = ($0 ~ /^\[Window Titles\]/) }
    { print }' "$aircraft/panel.cfg" >"$aircraft/merged.cfg"
  tr -d '\r' <"$top/panel.cfg" | sed -n '/^\[Window00\]/,$p' | sed "s/^\[Window00\]/[Window$next]/" >>"$aircraft/merged.cfg"
  rel=$(realpath --relative-to="$PWD" "$aircraft")
  wine "$exe" render --panel "$rel/merged.cfg" --gauges "$rel" --window "$next" -o "$rel/merged.png" 2>/dev/null
  cmp -s "$top/preview.png" "$aircraft/merged.png" ||
    fail "merged as Window$next of an aircraft's panel.cfg, the excerpt's window draws otherwise than preview.png"
  [ $failed = 0 ] && echo "the unpacked excerpt: '$summary'; $(echo "$loaded" | wc -l) modules loaded under Wine, drawn" \
    "with its background to the native build's and preview.png's $(wc -c <"$out/native.png") PNG bytes, alone and" \
    "merged as Window$next of an aircraft's panel.cfg"
  if [ -n "${KESTRIN_PACKAGE_RENDER:-}" ]; then cp "$out/unpacked/windows.png" "$KESTRIN_PACKAGE_RENDER"; fi
}

check_author() {
  local native_bin=${KESTRIN_NATIVE_BIN:?} native_gauges=${KESTRIN_NATIVE_GAUGES:?}
  local fonts="" face weight
  for face in Sans Serif Mono; do
    for weight in Regular Bold; do fonts="$fonts bin/fonts/Liberation$face-$weight.ttf"; done
  done
  # shellcheck disable=SC2086
  check_common "$author_zip" "$author_name" gauges bin/kestrin-panel.exe README.txt panel/panel.cfg $fonts \
    licences/Liberation-Fonts.txt licences/Boost.txt licences/CLI11.txt licences/nlohmann-json.txt licences/stb.txt \
    licences/mingw-w64-runtime.txt licences/GCC-runtime.txt
  local top=$out/$author_name.unpacked/$author_name
  cmp -s "$dist/bin/kestrin-panel.exe" "$top/bin/kestrin-panel.exe" || fail "bin/kestrin-panel.exe is not the Windows build's"
  grep -q "^Version $version"$'\r$' "$top/README.txt" || fail "README.txt does not name the version $version"
  local verb
  for verb in $("$native_bin/kestrin-panel" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF {print $1}'); do
    grep -q "^  $verb"$'\r$' "$top/README.txt" || fail "README.txt does not list the verb $verb"
  done
  # The program refers to nothing of the build: no path of this tree in any file.
  if grep -rlF "$PWD" "$top" >/dev/null; then fail "the package names this build's folder: $(grep -rlF "$PWD" "$top" | tr '\n' ' ')"; fi

  # A Wine prefix of its own, with no drive onto this machine's files: the
  # program sees only the folder it was unpacked into, as on a Windows
  # machine without the build.
  export WINEPREFIX=$out/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=d"
  stop_prefix() { wineserver -k 2>/dev/null || true; rm -rf "$out"; }
  trap stop_prefix EXIT
  wine cmd.exe /c exit >/dev/null 2>&1 || true
  rm -f "$WINEPREFIX/dosdevices/z:"
  local here=$WINEPREFIX/drive_c/author
  mkdir -p "$here"
  [ -z "$(ls -A "$here")" ] || fail "the folder to unpack into is not empty"
  unzip -q "$author_zip" -d "$here"
  cd "$here/$author_name"
  ran() { # what, then the command line of kestrin-panel.exe
    local what=$1
    shift
    echo "> kestrin-panel.exe $*" >>"$out/ran.txt"
    wine bin/kestrin-panel.exe "$@" >"$out/$what.out" 2>"$out/$what.err" || fail "kestrin-panel.exe $* failed: $(cat "$out/$what.err")"
    # head reads the file itself: a head that had its lines and went would fail the writer (pipefail).
    head -3 "$out/$what.out" | tr -d '\r' >>"$out/ran.txt"
    if [ -s "$out/$what.err" ]; then fail "kestrin-panel.exe $* reported: $(cat "$out/$what.err")"; fi
  }
  ran version --version
  [ "$(tr -d '\r' <"$out/version.out")" = "kestrin-panel $version" ] || fail "--version says '$(cat "$out/version.out")'"
  ran inspect inspect pfd
  "$native_bin/kestrin-panel" inspect "$native_gauges/pfd.so" >"$out/inspect.native"
  cmp -s "$out/inspect.out" "$out/inspect.native" || fail "inspect pfd from the package differs from the native workbench's"
  ran check check 'panel\panel.cfg'
  local count
  count=$(ls gauges | wc -l)
  [[ $(head -1 "$out/check.out" | tr -d '\r') == *": 1 windows, $count of $count gauges placed, 0 warnings" ]] ||
    fail "check of the package's panel.cfg: $(cat "$out/check.out")"
  ran render render --panel 'panel\panel.cfg' -o panel.png
  "$native_bin/kestrin-panel" render --panel panel/panel.cfg --gauges "$native_gauges" -o "$out/native.png"
  cmp -s panel.png "$out/native.png" ||
    fail "render of the package's panel.cfg differs from the native workbench's (its fonts not found beside it?)"
  cd "$root"
  # The live page's server, answering /panel.png.
  echo "> kestrin-panel.exe serve --port 0 --gauges gauges" >>"$out/ran.txt"
  KESTRIN_WINDOWS_DIST="$here/$author_name" tests/wine/serve_check.sh >>"$out/ran.txt" 2>&1 ||
    fail "serve: $(tail -3 "$out/ran.txt")"
  cat "$out/ran.txt"
  [ $failed = 0 ] && echo "package $author_name.zip: $(unzip -Z1 "$author_zip" | wc -l) files, checksums verify;" \
    "run from an empty folder of a Wine prefix without a drive onto the build: version, inspect, check, render and serve as above"
}

case $mode in
zip) check_zip ;;
render) check_render ;;
author) check_author ;;
*) echo "usage: check_package.sh zip | render | author" >&2; exit 2 ;;
esac
exit $failed
