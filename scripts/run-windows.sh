#!/usr/bin/env bash
# Builds the Windows program, fourbars.exe, with the mingw-w64 cross compiler and starts it under
# Wine on your display. Without a display it shows the program at work under Wine on a private X
# server instead and saves screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/prerequisites.sh windows
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target fourbars

# Wine runs in the build's own prefix, made on the first run (which takes a little while).
wine=(cmake/wine-run.sh build-win32/wineprefix build-win32/fourbars.exe)
if [ -n "${DISPLAY:-}" ]; then
  exec "${wine[@]}"
fi

echo "No display found (DISPLAY is not set): running fourbars.exe under Wine on a private X server instead."
cmake --preset plain >/dev/null
cmake --build --preset plain --target fourbars_showcase
build/tools/showcase/fourbars_showcase "${wine[0]}" screenshots-windows --end-session "${wine[@]:1}"
