#!/usr/bin/env bash
# Checks that a Windows executable imports only DLLs that come with every Windows: no runtime
# of the compiler's (libstdc++, libgcc, winpthread) or anything else to ship beside it.
# msvcrt.dll, the C runtime mingw-w64 links against, has been part of Windows since Windows 2000;
# the Universal CRT's api-ms-win-crt-* sets since Windows 10.
# Usage: check-imports.sh OBJDUMP EXECUTABLE
set -euo pipefail
objdump=$1
executable=$2
allowed='^(kernel32|user32|gdi32|comctl32|msvcrt|api-ms-win-crt-[a-z0-9-]+)\.dll$'
imports=$("$objdump" -p "$executable" | sed -n 's/^\tDLL Name: //p')
[ -n "$imports" ] || { echo "FAIL  no import table in $executable"; exit 1; }
failed=0
while read -r dll; do
  if grep -Eqi "$allowed" <<<"$dll"; then echo "ok    $dll"; else echo "FAIL  $dll"; failed=1; fi
done <<<"$imports"
exit $failed
