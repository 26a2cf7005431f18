#!/usr/bin/env bash
# Installs, on Debian 12, what one of the project's commands needs and is missing:
#
#   scripts/prerequisites.sh run|windows|web|test
#
# run      the Linux build (the program, its tests, benchmarks, recorder and screenshot tool), the
#          screenshots on a private Xvfb server and the Debian package
# windows  run's, and the mingw-w64 cross build, Wine and NSIS for fourbars.exe and its installer
# web      the page's build with emscripten, and headless Chromium for its screenshots
# test     everything: all of the above, and what only the tests use
#
# A busy package manager (another apt or dpkg run, unattended upgrades) is waited for, up to
# FOURBARS_APT_LOCK_TIMEOUT seconds (300 unless set). The tests point FOURBARS_APT_LOCKS, the lock
# files waited for, at files of their own.
set -euo pipefail

# What every build needs.
build=(cmake ninja-build g++ pkg-config nlohmann-json3-dev)
linux=(
  qt6-base-dev fonts-dejavu-core libx11-dev libxtst-dev libxcb-shm0-dev
  # Qt's CMake files look for it, and say "Could NOT find XKB" without it.
  libxkbcommon-dev
  libgtest-dev libbenchmark-dev libgif-dev libpng-dev
  xvfb xauth
  dpkg-dev file
)
windows=(
  binutils-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix googletest icoutils
  wine wine64 nsis
)
web=(emscripten googletest chromium xdg-utils)
# npm fetches playwright-core, which drives the headless Chromium. A Node.js of another origin may
# bring npm with it, and Debian's npm package would conflict with that.
command -v npm >/dev/null || web+=(npm)
# What only the tests use: the second compiler, valgrind, the format check, the package's checks,
# the page in Firefox ESR and WebKitGTK, the accessible tree over AT-SPI, the window under Wayland;
# and GNU time, for the memory figures of the notes in docs/.
tests_only=(
  clang clang-format valgrind git time
  lintian appstream desktop-file-utils
  firefox-esr webkit2gtk-driver
  dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0
  # the program under a headless Wayland compositor, on Qt's Wayland platform
  weston qt6-wayland
)

usage="usage: scripts/prerequisites.sh run|windows|web|test"
[ $# -eq 1 ] || { echo "$usage" >&2; exit 2; }
case $1 in
  run) packages=("${build[@]}" "${linux[@]}") ;;
  windows) packages=("${build[@]}" "${linux[@]}" "${windows[@]}") ;;
  web) packages=("${build[@]}" "${web[@]}") ;;
  test) packages=("${build[@]}" "${linux[@]}" "${windows[@]}" "${web[@]}" "${tests_only[@]}") ;;
  *) echo "$usage" >&2; exit 2 ;;
esac

# A package counts as installed once it is configured, also while triggers of its own or of
# another package are still to run (dpkg's triggers-pending and triggers-awaited): dpkg takes it
# as installed for other packages' dependencies too.
status=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
declare -A present=()
while read -r package state; do
  case $state in installed | triggers-pending | triggers-awaited) present[$package]=1 ;; esac
done <<<"$status"
missing=()
for package in "${packages[@]}"; do
  [ -n "${present[$package]:-}" ] || missing+=("$package")
  present[$package]=1
done
[ ${#missing[@]} -eq 0 ] && exit 0

locks=(${FOURBARS_APT_LOCKS:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock})
lock_timeout=${FOURBARS_APT_LOCK_TIMEOUT:-300}

# The process that holds a lock on a file, or nothing. apt and dpkg take fcntl locks, flock(1)
# takes BSD locks; the kernel lists both in /proc/locks, by device and inode.
lock_holder() {
  local file=$1 device major minor
  [ -e "$file" ] || return 0
  device=$(stat -c %d "$file")
  major=$(((device >> 8) & 0xfff | (device >> 32) & ~0xfff))
  minor=$(((device & 0xff) | (device >> 12) & ~0xff))
  # A line: "1: POSIX ADVISORY WRITE <pid> <major>:<minor>:<inode> 0 EOF"; waiters carry "->".
  awk -v key="$(printf '%02x:%02x:%s' "$major" "$minor" "$(stat -c %i "$file")")" \
    '$2 != "->" && $6 == key { print $5; exit }' /proc/locks
}

# Waits until no lock of the package manager is held, saying so while it waits.
wait_for_package_manager() {
  local start=$SECONDS told=-1 file holder name
  while :; do
    holder=
    for file in "${locks[@]}"; do
      holder=$(lock_holder "$file")
      [ -n "$holder" ] && break
    done
    [ -z "$holder" ] && return 0
    name=$(cat "/proc/$holder/comm" 2>/dev/null || echo "a process")
    if ((SECONDS - start >= lock_timeout)); then
      echo "The package manager is still busy after $lock_timeout s ($name, process $holder, holds $file): nothing installed. Run the command again once it is done." >&2
      exit 1
    fi
    if ((told < 0 || SECONDS - told >= 30)); then
      echo "Waiting for the package manager: $name (process $holder) holds $file ($((SECONDS - start)) of at most $lock_timeout s)."
      told=$SECONDS
    fi
    sleep 1
  done
}

echo "Installing for the $1 command: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
# apt's own wait covers a run that starts between our look and apt's.
apt=("${as_root[@]}" apt-get -q -o DPkg::Lock::Timeout=60)
wait_for_package_manager
"${apt[@]}" update
wait_for_package_manager
"${apt[@]}" install -y --no-install-recommends "${missing[@]}" </dev/null
