#!/usr/bin/env bash
# Installs what building and testing Kestrin needs on Debian 12, if missing:
# the native toolchain and libraries, the mingw-w64 cross toolchain for the
# 32-bit Windows modules, Wine (32-bit, so the i386 architecture) to run the
# Windows workbench in the tests, zip for the release package, Boost (Beast
# and Asio, header-only) for the live page's server, Chromium and Node.js for
# its end-to-end test.
set -euo pipefail

packages=(
  g++ make cmake ninja-build pkg-config git
  g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-i686-dev
  wine wine32
  libgtest-dev libgmock-dev libbenchmark-dev libcairo2-dev
  libstb-dev nlohmann-json3-dev libcli11-dev fonts-liberation
  zip unzip
  zlib1g-dev libpixman-1-dev
  clang libclang-rt-14-dev
  libboost-dev chromium nodejs
)
# Debian's nodejs leaves npm to its own package; a Node.js that brings npm needs none.
command -v npm >/dev/null 2>&1 || packages+=(npm)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: adding the i386 architecture for wine32"
  as_root dpkg --add-architecture i386
  updated=no
else
  updated=maybe
fi
if [ ${#missing[@]} -gt 0 ] || [ "$updated" = no ]; then
  if [ ${#missing[@]} -gt 0 ]; then echo "setup: installing ${missing[*]}"; fi
  as_root apt-get update -q
  [ ${#missing[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
