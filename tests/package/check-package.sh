#!/usr/bin/env bash
# Makes the Debian package in a build directory and checks it as a distribution would: its
# desktop entry, its AppStream metainfo, lintian; then installs it into a throwaway root and runs
# the end-to-end tests against the program installed there.
#   check-package.sh <build-directory>
set -euo pipefail
build=$(cd "$1" && pwd)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
architecture=$(dpkg --print-architecture)
package="$build/fourbars_${version}_${architecture}.deb"
rm -f "$package"
(cd "$build" && cpack -G DEB >/dev/null)
[ -f "$package" ] || { echo "cpack made no $package"; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$package" "$root"

echo "== desktop-file-validate"
desktop-file-validate "$root"/usr/share/applications/*.desktop
echo "== appstreamcli validate"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
grep -q "<release version=\"$version\"" "$root"/usr/share/metainfo/*.metainfo.xml ||
  { echo "the metainfo names another release than $version"; exit 1; }
echo "== lintian"
# Errors fail the check; of the rest, only what it says of the desktop entry, down to its pedantic
# notes, since a menu or a search reads that entry.
status=0
report=$(lintian --fail-on error --display-level ">=pedantic" --tag-display-limit 0 "$package" \
  2> >(grep -v 'root privileges' >&2)) || status=$?
[ -z "$report" ] || printf '%s\n' "$report"
[ "$status" = 0 ] || exit "$status"
if grep -q 'desktop-entry' <<<"$report"; then
  echo "lintian finds fault with the desktop entry"
  exit 1
fi
echo "== the installed program, end to end"
FOURBARS_PROGRAM="$root/usr/bin/fourbars" "$build/tests/e2e/e2e_tests"
echo "Package $package: checked."
