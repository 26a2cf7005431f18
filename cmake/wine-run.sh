#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix, creating the prefix the first time.
# Usage: wine-run.sh PREFIX PROGRAM [ARGUMENT...]
set -euo pipefail
export WINEPREFIX=$(realpath -m "$1")
shift
export WINEDEBUG=-all
# No desktop integration of the build's own prefix (menus, file associations, Mono, Gecko).
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe,mscoree,mshtml="
ready=$WINEPREFIX/.fourbars-ready
if [ ! -f "$ready" ]; then
  # Tests running in parallel create the prefix once: the first one does, the others wait.
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      # Without a display, and to the end of that first session: the prefix is complete on disk,
      # and what runs next starts a session of its own, on its own display.
      env -u DISPLAY wineboot -i >/dev/null 2>&1
      wineserver -w
      touch "$ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
