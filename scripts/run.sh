#!/usr/bin/env bash
# Builds Fourbars and starts it on your display. Without a display it shows the program at work
# on a private X server instead and saves screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/prerequisites.sh run
cmake --preset plain >/dev/null
cmake --build --preset plain --target fourbars fourbars_showcase

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/fourbars
fi

echo "No display found (DISPLAY is not set): running Fourbars on a private X server instead."
build/tools/showcase/fourbars_showcase build/fourbars screenshots
