#!/usr/bin/env bash
# `cmake --install` from a fresh build tree that has built the program and nothing else, as the
# run command builds it, into a throwaway DESTDIR; then the README's removal by the install
# manifest.
#   install-test.sh <source dir> <work dir> <cmake> <C++ compiler>
set -euo pipefail
source=$1 work=$2 cmake=$3 compiler=$4
rm -rf "$work"
tree=$work/build root=$work/root
# A debug build compiles fastest; the build type changes nothing of what is installed.
"$cmake" -S "$source" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$compiler" \
  -DFOURBARS_TESTS=OFF -DFOURBARS_BENCH=OFF -DFOURBARS_SHOWCASE=OFF -DFOURBARS_RECORDER=OFF \
  >"$work.configure.log" ||
  { cat "$work.configure.log"; exit 1; }
"$cmake" --build "$tree" --target fourbars >"$work.build.log" || { cat "$work.build.log"; exit 1; }
DESTDIR=$root "$cmake" --install "$tree" >"$work.install.log" || { cat "$work.install.log"; exit 1; }

expected="usr/local/bin/fourbars
usr/local/share/applications/org.fourbars.Fourbars.desktop
usr/local/share/doc/fourbars/changelog.gz
usr/local/share/doc/fourbars/copyright
$(for size in 16 32 48 64 128 256; do echo "usr/local/share/icons/hicolor/${size}x$size/apps/fourbars.png"; done)
usr/local/share/man/man1/fourbars.1.gz
usr/local/share/metainfo/org.fourbars.Fourbars.metainfo.xml"
installed=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
expected=$(LC_ALL=C sort <<<"$expected")
if [ "$installed" != "$expected" ]; then
  echo "FAIL: installed files differ from the expected ones (< installed, > expected):"
  diff <(echo "$installed") <(echo "$expected") || true
  exit 1
fi
[ -x "$root/usr/local/bin/fourbars" ] || { echo "FAIL: the program is not executable"; exit 1; }
for document in man/man1/fourbars.1.gz doc/fourbars/changelog.gz; do
  gzip -t "$root/usr/local/share/$document" || { echo "FAIL: $document is no gzip file"; exit 1; }
done
zcat "$root/usr/local/share/man/man1/fourbars.1.gz" | grep -q '^\.TH FOURBARS 1 ' ||
  { echo "FAIL: the manual page has no title line"; exit 1; }

# The manifest names every file installed (as the prefix has it, without DESTDIR), and removing
# them by it, as the README says, leaves no file behind.
if [ "$(sed 's|^/||' "$tree/install_manifest.txt" | LC_ALL=C sort)" != "$expected" ]; then
  echo "FAIL: install_manifest.txt does not name what was installed:"
  cat "$tree/install_manifest.txt"
  exit 1
fi
sed "s|^|$root|" "$tree/install_manifest.txt" | xargs rm
left=$(find "$root" -type f)
[ -z "$left" ] || { echo "FAIL: files left after the removal:"; echo "$left"; exit 1; }
rm -rf "$work" "$work".*.log
echo "install: $(wc -l <<<"$expected") files installed from a fresh build of the program alone, and removed"
