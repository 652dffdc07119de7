#!/usr/bin/env bash
# Writes the package a pilot downloads: kestrin-gauges-<version>.zip, one top
# folder kestrin-gauges-<version>/ holding
#   Gauges/*.gau   the modules of the module list (modules.cmake), the bytes of dist/gauges
#   panel.cfg      the excerpt that places them, written from the list into package/panel.cfg.in
#   INSTALL.txt    how to install them (package/INSTALL.txt)
#   LICENSE.txt    the licence (LICENSE)
#   SHA256SUMS     the checksum of every other file, paths from the top folder
# The version is `git describe --tags --always` (a leading "v" dropped), so a
# build of the tag 1.0.0 writes kestrin-gauges-1.0.0.zip.
#
# The same sources give the same zip bytes: every entry has the time of the
# last commit (SOURCE_DATE_EPOCH if set), fixed permissions and no extra
# fields, in sorted order. Text files go out with Windows line ends.
#   tools/package.sh [OUT_DIR]   write the zip to OUT_DIR (default dist)
#   tools/package.sh version     print the version and nothing else
set -euo pipefail
cd "$(dirname "$0")/.."

version() {
  local v
  v=$(git describe --tags --always 2>/dev/null) || v=unversioned
  echo "${v#v}"
}

if [ "${1:-}" = version ]; then
  version
  exit 0
fi

out_dir=${1:-dist}
gauges=dist/gauges
name=kestrin-gauges-$(version)
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top=$stage/$name
mkdir -p "$top/Gauges"

# The modules and the excerpt that places them, from the module list (modules.cmake).
cmake -DNAMES="$stage/modules" -DEXCERPT="$stage/panel.cfg" -P cmake/module_manifest.cmake
while read -r module; do
  if [ ! -f "$gauges/$module.gau" ]; then
    echo "package: no $gauges/$module.gau (modules.cmake lists $module); build the Windows preset first" >&2
    exit 1
  fi
  cp "$gauges/$module.gau" "$top/Gauges/"
done <"$stage/modules"

crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
crlf "$stage/panel.cfg" "$top/panel.cfg"
sed "s/@VERSION@/$(version)/" package/INSTALL.txt | sed 's/\r*$/\r/' >"$top/INSTALL.txt"
crlf LICENSE "$top/LICENSE.txt"
(cd "$top" && LC_ALL=C find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort | xargs sha256sum >SHA256SUMS)

# What a zip records of a file, made the same on every machine.
find "$top" -type d -exec chmod 755 {} +
find "$top" -type f -exec chmod 644 {} +
find "$stage" -exec touch -h -d "@$epoch" {} +

mkdir -p "$out_dir"
# dist holds the package of the sources at hand only.
[ $# -gt 0 ] || rm -f "$out_dir"/kestrin-gauges-*.zip
zip=$(realpath "$out_dir")/$name.zip
rm -f "$zip"
(cd "$stage" && LC_ALL=C find "$name" -type f | LC_ALL=C sort | TZ=UTC zip -X -D -q -9 "$zip" -@)
echo "$zip"
