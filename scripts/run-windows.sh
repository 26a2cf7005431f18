#!/usr/bin/env bash
# Builds the Windows program, fourbars.exe, with the mingw-w64 cross compiler and starts it under
# Wine on your display. Without a display it shows the program at work under Wine on a private X
# server instead and saves screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/prerequisites.sh
cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DFOURBARS_BACKEND=win32 -DFOURBARS_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-win32 --target fourbars

# A Wine prefix of the program's own, made once, without Mono and Gecko, which Wine would
# otherwise offer to download.
export WINEPREFIX="$PWD/build-win32/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making a Wine prefix in $WINEPREFIX (once; this takes a little while)."
  wineboot -i
fi

if [ -n "${DISPLAY:-}" ]; then
  exec wine build-win32/fourbars.exe
fi

echo "No display found (DISPLAY is not set): running fourbars.exe under Wine on a private X server instead."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target fourbars_showcase
status=0
build/tests/e2e/fourbars_showcase wine screenshots-windows build-win32/fourbars.exe || status=$?
# Wine's own processes would stay a while for the server that has gone.
wineserver -k || true
exit "$status"
