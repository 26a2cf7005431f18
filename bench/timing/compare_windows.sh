#!/usr/bin/env bash
# The Linux program and the Windows one under Wine, measured by screen_timing one after the other
# on one private Xvfb server, and the two executables' sizes.
#
#   bench/timing/compare_windows.sh SCREEN_TIMING LINUX_PROGRAM WINDOWS_PROGRAM [CYCLES] [CPU_SECONDS]
#
# Wine runs in $WINEPREFIX, which must have been made (wineboot -i).
set -euo pipefail
timing=$1 linux=$2 windows=$3 cycles=${4:-10} cpu=${5:-30}
: "${WINEPREFIX:?set WINEPREFIX to a Wine prefix of its own}"
export WINEDEBUG=-all

exec {ready}<> <(:)
Xvfb -displayfd "$ready" -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null &
server=$!
trap 'wineserver -k 2>/dev/null || true; kill "$server" 2>/dev/null || true' EXIT
read -r -u "$ready" number
export DISPLAY=:$number

"$timing" --cycles "$cycles" --cpu-seconds "$cpu" -- "$linux"
# Wine's server and desktop process work for the program too, so they are counted with it. The
# first start below is with no Wine process running, the way a user starts the program.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
"$timing" --cycles "$cycles" --cpu-seconds "$cpu" --also wineserver64 --also wineserver \
  --also explorer.exe -- wine "$windows"

strip_size() { cp "$1" "$2" && "$3" "$2" && stat -c %s "$2"; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; wineserver -k 2>/dev/null || true; kill "$server" 2>/dev/null || true' EXIT
echo "size of $linux: $(stat -c %s "$linux") bytes, stripped $(strip_size "$linux" "$scratch/l" strip) bytes (Qt's shared libraries not counted)"
echo "size of $windows: $(stat -c %s "$windows") bytes, stripped $(strip_size "$windows" "$scratch/w.exe" x86_64-w64-mingw32-strip) bytes (static: nothing else to install)"
