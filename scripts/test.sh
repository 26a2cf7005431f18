#!/usr/bin/env bash
# Builds Fourbars and runs every test: once cross-built for Windows and run under Wine, once
# compiled to WebAssembly and run under node and in headless Chromium, once in a plain build, once
# under AddressSanitizer and UndefinedBehaviorSanitizer. Then builds everything
# again in the release configuration and with Clang, runs the quick tests of both, and makes and
# checks the package. Warnings are errors throughout. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/prerequisites.sh test
jobs=$(nproc)
# playwright-core for the page's tests, as the lock file pins it.
npm ci --no-audit --no-fund

for preset in ci-win32 ci-web ci ci-sanitize ci-release ci-clang; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "=== package"
tests/package/check-package.sh build-ci-release
