#!/usr/bin/env bash
# The Linux program and the Windows one under Wine, side by side on one private Xvfb server, one
# after the other: each timer source from inside (tick_timing), each program from outside through
# the X server (screen_timing: start-up, frames on the screen, CPU, memory), and the sizes of the
# two executables.
#
#   bench/timing/compare_windows.sh LINUX_BUILD WINDOWS_BUILD [CYCLES] [CPU_SECONDS]
#
# LINUX_BUILD is a Qt build with its benchmarks, WINDOWS_BUILD one with FOURBARS_BACKEND=win32.
# Wine runs in $WINEPREFIX, which must have been made (wineboot -i) and must not be in use.
set -euo pipefail
linux=$1 windows=$2 cycles=${3:-10} cpu=${4:-30}
: "${WINEPREFIX:?set WINEPREFIX to a Wine prefix of its own}"
export WINEDEBUG=-all

scratch=$(mktemp -d)
export XDG_RUNTIME_DIR=$scratch
exec {ready}<> <(:)
Xvfb -displayfd "$ready" -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null &
server=$!
trap 'rm -rf "$scratch"; wineserver -k 2>/dev/null || true; kill "$server" 2>/dev/null || true' EXIT
read -r -u "$ready" number
export DISPLAY=:$number

# Every Wine run below starts with no Wine process running, as a user starts the program.
fresh_wine() { wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; }

echo "== ticks from inside, Linux (Qt):"
"$linux/bench/timing/tick_timing" "$cycles"
echo "== ticks from inside, Windows (Wine):"
fresh_wine
wine "$windows/bench/timing/tick_timing.exe" "$cycles"

echo "== from outside, Linux (Qt):"
"$linux/bench/timing/screen_timing" --cycles "$cycles" --cpu-seconds "$cpu" -- "$linux/fourbars"
echo "== from outside, Windows (Wine), with the wineserver's and the desktop process's CPU:"
fresh_wine
"$linux/bench/timing/screen_timing" --cycles "$cycles" --cpu-seconds "$cpu" --also wineserver64 \
  --also wineserver --also explorer.exe -- wine "$windows/fourbars.exe"

strip_size() { cp "$1" "$2" && "$3" "$2" && stat -c %s "$2"; }
echo "== sizes:"
echo "fourbars: $(stat -c %s "$linux/fourbars") bytes, stripped $(strip_size "$linux/fourbars" "$scratch/l" strip) (Qt's shared libraries not counted)"
echo "fourbars.exe: $(stat -c %s "$windows/fourbars.exe") bytes, stripped $(strip_size "$windows/fourbars.exe" "$scratch/w.exe" x86_64-w64-mingw32-strip) (static: nothing else to install)"
