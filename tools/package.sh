#!/usr/bin/env bash
# Writes the two release packages, each a zip of one top folder:
#
# kestrin-gauges-<version>.zip, what a pilot installs:
#   Gauges/*.gau        the modules of the module list (modules.cmake), the bytes of dist/gauges
#   panel.cfg           the excerpt that places them, written from the list into package/panel.cfg.in
#   kestrin_panel.bmp   its window's plain background (tools/artwork window)
#   preview.png         the excerpt drawn by the workbench with its background
#   pictures/*.png      the known behaviours INSTALL.txt shows (package/pictures)
#   INSTALL.txt, CHANGES.txt, LICENSE.txt, licences/ (the runtime linked into the modules)
#
# kestrin-panel-<version>-windows.zip, the workbench for gauge authors on Windows:
#   bin/kestrin-panel.exe   the Windows workbench, one file, the live page built in
#   bin/fonts/              the Liberation faces it draws strings with
#   gauges/*.gau            the twenty modules, where the workbench looks by default
#   panel/                  the excerpt and its background, a panel.cfg that places them
#   README.txt (package/author/README.txt), CHANGES.txt, LICENSE.txt, licences/
#
# Each holds SHA256SUMS, the checksum of every other file. Both carry the
# version (cmake/version.cmake): the project's number, with what git adds
# between releases; the builds' files are packed only under the version they
# were built at.
#
# The same sources give the same zip bytes: every entry has the time of the
# last commit (SOURCE_DATE_EPOCH if set), fixed permissions and no extra
# fields, in sorted order. Text files go out with Windows line ends.
#   tools/package.sh [OUT_DIR]   write the zips to OUT_DIR (default dist)
#   tools/package.sh version     print the version and nothing else
set -euo pipefail
cd "$(dirname "$0")/.."

version() { cmake -P cmake/version.cmake; }

if [ "${1:-}" = version ]; then
  version
  exit 0
fi

out_dir=${1:-dist}
v=$(version)
gauges=dist/gauges
exe=dist/bin/kestrin-panel.exe
native=$PWD/build/native/dist
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}

# What the builds made carries the version they were configured at.
for build in build/windows build/native; do
  built=$(cat "$build/version.txt" 2>/dev/null || echo "no build")
  if [ "$built" != "$v" ]; then
    echo "package: $build is of version $built, the sources are at $v: build again (./build.sh)" >&2
    exit 1
  fi
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# The modules and the excerpt that places them, from the module list (modules.cmake).
cmake -DNAMES="$stage/modules" -DEXCERPT="$stage/panel.cfg" -P cmake/module_manifest.cmake
while read -r module; do
  if [ ! -f "$gauges/$module.gau" ]; then
    echo "package: no $gauges/$module.gau (modules.cmake lists $module); build the Windows preset first" >&2
    exit 1
  fi
done <"$stage/modules"
[ -f "$exe" ] || { echo "package: no $exe; build the Windows preset first" >&2; exit 1; }

crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
versioned() { sed "s/@VERSION@/$v/" "$1" | sed 's/\r*$/\r/' >"$2"; }

# The workbench's verbs as its --help lists them, each name on a line and its
# words below it.
verbs=$("$native/bin/kestrin-panel" --help | sed -n '/^Subcommands:/,/^$/p' | sed '1d;/^$/d')
verb_list() {
  while read -r name words; do
    echo "  $name"
    fold -s -w 68 <<<"$words" | sed 's/ *$//; s/^/      /'
  done <<<"$verbs"
}
# What the README says of lint and test: the verbs where this build has them.
lint_and_tests() {
  local said=0
  for verb in lint test; do
    if grep -q "^$verb\b" <<<"$(sed 's/^ *//' <<<"$verbs")"; then
      echo "  bin\\kestrin-panel.exe $verb --help"
      said=1
    fi
  done
  [ $said = 1 ] || echo "This version has no lint or test verb; the verbs it has are listed above."
}
copy_gauges() { while read -r module; do cp "$gauges/$module.gau" "$1/"; done <"$stage/modules"; }

# The window's background, as large as the excerpt's window.
background=$(sed -n 's/^file=//p' "$stage/panel.cfg")
size=$(sed -n 's/^size_mm=//p' "$stage/panel.cfg")
"$native/bin/artwork" window --size "$size" -o "$stage/$background"

# The pictures, drawn by the workbench from the modules of the same sources:
# the excerpt with its background, and each of package/pictures' scenarios
# (its render steps name the files, beside it), over the same background or,
# for the see-through display, a bright one like the sky.
pictures=$stage/pictures
mkdir -p "$pictures"
cp package/pictures/*.cfg package/pictures/*.json "$stage/$background" "$pictures/"
"$native/bin/artwork" window --size 331,396 --colour 170,205,235 -o "$pictures/scenery.bmp"
"$native/bin/kestrin-panel" render --panel "$stage/panel.cfg" --gauges "$native/gauges" -o "$stage/preview.png"
for scenario in "$pictures"/*.json; do
  "$native/bin/kestrin-panel" trace --scenario "$scenario" --gauges "$native/gauges" -o /dev/null
done

# A package's checksums, times and permissions, and its zip.
seal() { # top folder
  (cd "$1" && LC_ALL=C find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort | xargs sha256sum >SHA256SUMS)
  find "$1" -type d -exec chmod 755 {} +
  find "$1" -type f -exec chmod 644 {} +
  find "$1" -exec touch -h -d "@$epoch" {} +
}
pack() { # top folder, zip
  rm -f "$2"
  (cd "$(dirname "$1")" && LC_ALL=C find "$(basename "$1")" -type f | LC_ALL=C sort | TZ=UTC zip -X -D -q -9 "$2" -@)
}

# The pilot's package.
pilot=$stage/pilot/kestrin-gauges-$v
mkdir -p "$pilot/Gauges" "$pilot/pictures" "$pilot/licences"
copy_gauges "$pilot/Gauges"
crlf "$stage/panel.cfg" "$pilot/panel.cfg"
cp "$stage/$background" "$pilot/"
cp "$stage/preview.png" "$pilot/"
cp "$pictures"/*.png "$pilot/pictures/"
versioned package/INSTALL.txt "$pilot/INSTALL.txt"
versioned package/CHANGES.txt "$pilot/CHANGES.txt"
crlf LICENSE "$pilot/LICENSE.txt"
crlf package/licences/mingw-w64-runtime.txt "$pilot/licences/mingw-w64-runtime.txt"
seal "$pilot"

# The author's package.
author=$stage/author/kestrin-panel-$v-windows
mkdir -p "$author/bin/fonts" "$author/gauges" "$author/panel" "$author/licences"
cp "$exe" "$author/bin/"
for face in Sans Serif Mono; do
  for weight in Regular Bold; do
    cp "/usr/share/fonts/truetype/liberation/Liberation$face-$weight.ttf" "$author/bin/fonts/"
  done
done
copy_gauges "$author/gauges"
crlf "$stage/panel.cfg" "$author/panel/panel.cfg"
cp "$stage/$background" "$author/panel/"
VERBS=$(verb_list) LINT=$(lint_and_tests) \
  awk '{ if ($0 == "@VERBS@") print ENVIRON["VERBS"]; else if ($0 == "@LINT_AND_TESTS@") print ENVIRON["LINT"]; else print }' \
  package/author/README.txt >"$stage/README.txt"
versioned "$stage/README.txt" "$author/README.txt"
versioned package/CHANGES.txt "$author/CHANGES.txt"
crlf LICENSE "$author/LICENSE.txt"
for licence in package/licences/*.txt; do crlf "$licence" "$author/licences/$(basename "$licence")"; done
seal "$author"

mkdir -p "$out_dir"
out=$(realpath "$out_dir")
# dist holds the packages of the sources at hand only.
[ $# -gt 0 ] || rm -f "$out"/kestrin-gauges-*.zip "$out"/kestrin-panel-*-windows.zip
pack "$pilot" "$out/kestrin-gauges-$v.zip"
pack "$author" "$out/kestrin-panel-$v-windows.zip"
echo "$out/kestrin-gauges-$v.zip"
echo "$out/kestrin-panel-$v-windows.zip"
