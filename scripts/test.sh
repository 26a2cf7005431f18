#!/usr/bin/env bash
# Builds Fourbars and runs every test: once in a plain build, once under AddressSanitizer and
# UndefinedBehaviorSanitizer. Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/prerequisites.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The sanitizer build also wakes the ticks with Qt's precise timer, as the Qt backend does where
# the kernel has no timer for absolute deadlines, so the program's tests run on both sources.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFOURBARS_SANITIZE=ON \
  -DFOURBARS_BENCH=OFF -DFOURBARS_QT_PORTABLE_TIMER=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
