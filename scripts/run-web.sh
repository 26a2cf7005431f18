#!/usr/bin/env bash
# Builds Fourbars as one page, build-web/fourbars.html, and opens it in your browser. Without a
# display it shows the page at work in headless Chromium instead and saves screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/prerequisites.sh web
cmake --preset web >/dev/null
cmake --build --preset web --target fourbars

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec xdg-open build-web/fourbars.html
fi

echo "No display found (DISPLAY is not set): running the page in headless Chromium instead."
[ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund
node tools/web/showcase.mjs build-web/fourbars.html screenshots-web
