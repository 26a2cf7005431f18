#!/usr/bin/env bash
# Every C++ source of the repository is laid out as .clang-format says. Ends with 77 (skipped)
# when that cannot be judged here.
set -euo pipefail
cd "$1"
skip() {
  echo "SKIPPED: $1"
  exit 77
}
command -v clang-format >/dev/null || skip "clang-format is not installed"
[ -f .clang-format ] || skip "no .clang-format in $1"

# The tracked files in a git checkout; elsewhere (a release tarball, or a checkout git refuses to
# read because another user owns it) the sources found on disk, without build directories.
if ! sources=$(git ls-files '*.cpp' '*.h' '*.cpp.in' 2>/dev/null) || [ -z "$sources" ]; then
  sources=$(find . -path './build*' -prune -o -path './.*' -prune -o -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.cpp.in' \) -print | sort)
fi
[ -n "$sources" ] || skip "no C++ sources found in $1"
tr '\n' '\0' <<<"$sources" | xargs -0 clang-format --dry-run --Werror
