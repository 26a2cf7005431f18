#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix, creating the prefix the first time.
# Usage: wine-run.sh [--end-session] PREFIX PROGRAM [ARGUMENT...]
# --end-session ends the prefix's Wine session with the program, for a program on an X server that
# stops after it.
set -euo pipefail
end_session=
if [ "${1:-}" = --end-session ]; then
  end_session=1
  shift
fi
WINEPREFIX=$(realpath -m "$1")
export WINEPREFIX
shift
export WINEDEBUG=-all
# No desktop integration of the build's own prefix (menus, file associations, Mono, Gecko).
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe,mscoree,mshtml="

mkdir -p "$(dirname "$WINEPREFIX")"
# Programs running in parallel prepare the prefix and its session once: the first one does, the
# others wait for it.
(
  flock 9
  ready=$WINEPREFIX/.fourbars-ready
  if [ ! -f "$ready" ]; then
    # Without a display, and to the end of that first session: the prefix is complete on disk.
    env -u DISPLAY wineboot -i >/dev/null 2>&1 9>&-
    wineserver -w
    touch "$ready"
  fi
  # Workaround(Wine): a session that outlives each program by a minute. With the default of a few
  # seconds, a program that starts just as the session of the one before ends cannot connect to
  # its server ("wine client error:0: recvmsg: Connection reset by peer"). The session's own processes
  # (services, the desktop) inherit the output and the display of the program that starts them
  # and keep both as long as they run, so a program of no output and no display starts them;
  # each program still opens windows on its own display. Neither holds the lock.
  if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
    env -u DISPLAY wine hostname </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>"$WINEPREFIX.lock"
[ -n "$end_session" ] || exec wine "$@"
status=0
wine "$@" || status=$?
# Workaround(Wine 8.0): the session's processes that the program's windows started keep its
# display and, when its X server stops, say "X connection to :1 broken (explicit kill or server
# shutdown)." (scripts/run-windows.sh without a display, at the end). Ended first, they do not.
wineserver -k || true
wineserver -w
exit "$status"
