#!/usr/bin/env bash
# Installs, on Debian 12, whatever of the build, run and test prerequisites is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config clang-format git
  qt6-base-dev nlohmann-json3-dev fonts-dejavu-core
  libgtest-dev libbenchmark-dev
  xvfb xauth libx11-dev libxtst-dev libxcb-shm0-dev
  icoutils binutils-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix googletest wine wine64 nsis
  libgif-dev libpng-dev
  clang valgrind
  emscripten chromium firefox-esr webkit2gtk-driver xdg-utils
  dpkg-dev lintian appstream desktop-file-utils file
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
