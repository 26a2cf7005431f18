#!/usr/bin/env bash
# Every C++ source of the repository is laid out as .clang-format says.
set -euo pipefail
cd "$1"
git ls-files '*.cpp' '*.h' '*.cpp.in' | xargs clang-format --dry-run --Werror
