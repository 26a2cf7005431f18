#!/usr/bin/env bash
# The Linux program and the Windows one under Wine, side by side on one private Xvfb server, one
# after the other: each timer source from inside (tick_timing), each program from outside through
# the X server (screen_timing: start-up, frames on the screen, CPU, memory), and the sizes of the
# two executables. The Windows program runs from outside three times: with the pointer left on
# Button1 after the press, with it moved off the window, and stripped as it is installed (pointer
# off); then a census of its Wine session's requests to the wineserver in both pointer cases.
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
strip_size() { cp "$1" "$2" && "$3" "$2" && stat -c %s "$2"; }
stripped_size=$(strip_size "$windows/fourbars.exe" "$scratch/w.exe" x86_64-w64-mingw32-strip)

# The wineserver's, the desktop process's and the X server's CPU beside the program's (the
# private Xvfb alone carries this WINEPREFIX in its environment).
windows_from_outside() {
  fresh_wine
  "$linux/bench/timing/screen_timing" --cycles "$cycles" --cpu-seconds "$cpu" --also wineserver64 \
    --also wineserver --also explorer.exe --also Xvfb "$@"
}
echo "== from outside, Windows (Wine), the pointer left on Button1:"
windows_from_outside -- wine "$windows/fourbars.exe"
echo "== from outside, Windows (Wine), the pointer moved off the window:"
windows_from_outside --pointer-off -- wine "$windows/fourbars.exe"
echo "== from outside, Windows (Wine), stripped as installed, the pointer moved off the window:"
windows_from_outside --pointer-off -- wine "$scratch/w.exe"

# Requests of the whole session (program, desktop process, services) while the program animates
# unwatched, per frame (72 ticks in each cycle of 4.1 s); the busiest thread is the program's.
# The trace slows everything down, so the CPU of these runs means nothing.
census() {
  fresh_wine
  WINEDEBUG=+server "$linux/bench/timing/screen_timing" --cycles 1 --cpu-seconds "$cpu" "$@" \
    -- wine "$windows/fourbars.exe" 2>&1 >/dev/null | awk '
    /^screen_timing: unwatched from here/ { counting = 1; next }
    /^screen_timing: unwatched until here/ { counting = 0; seconds = $(NF - 1); next }
    counting && /^[0-9a-f]+: [a-z_0-9]+\(/ && !/^[0-9a-f]+: [a-z_0-9]+\(\) = / {
      thread = substr($1, 1, length($1) - 1); request = $2; sub(/\(.*/, "", request)
      total++; of[thread]++; each[thread " " request]++
    }
    END {
      frames = seconds * 72 / 4.1
      for (thread in of) if (of[thread] > of[busiest]) busiest = thread
      printf "%.1f wineserver requests a frame, %.1f of them from thread %s, most often:\n",
        total / frames, of[busiest] / frames, busiest
      for (key in each) if (index(key, busiest " ") == 1) {
        split(key, part, " "); printf "  %6.2f %s\n", each[key] / frames, part[2]
      }
    }' | { read -r summary; echo "$summary"; sort -rn | head -12; }
}
echo "== census, the pointer left on Button1:"
census
echo "== census, the pointer moved off the window:"
census --pointer-off

echo "== sizes:"
echo "fourbars: $(stat -c %s "$linux/fourbars") bytes, stripped $(strip_size "$linux/fourbars" "$scratch/l" strip) (Qt's shared libraries not counted)"
echo "fourbars.exe: $(stat -c %s "$windows/fourbars.exe") bytes, stripped $stripped_size (static: nothing else to install)"
