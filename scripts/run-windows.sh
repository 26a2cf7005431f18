#!/usr/bin/env bash
# Builds the Windows program, fourbars.exe, with the mingw-w64 cross compiler and starts it under
# Wine on your display. Without a display it shows the program at work under Wine on a private X
# server instead and saves screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/prerequisites.sh
cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DFOURBARS_BACKEND=win32 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-win32 --target fourbars

# Wine runs in the build's own prefix, made on the first run (which takes a little while).
wine=(cmake/wine-run.sh build-win32/wineprefix build-win32/fourbars.exe)
if [ -n "${DISPLAY:-}" ]; then
  exec "${wine[@]}"
fi

echo "No display found (DISPLAY is not set): running fourbars.exe under Wine on a private X server instead."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target fourbars_showcase
build/tests/e2e/fourbars_showcase "${wine[0]}" screenshots-windows "${wine[@]:1}"
