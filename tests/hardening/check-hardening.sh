#!/usr/bin/env bash
# Checks that a binary carries the distribution's hardening: PIE, full RELRO, stack protector and
# fortified library calls.
set -u
binary=$1
failed=0
check() {
  if eval "$2" >/dev/null 2>&1; then echo "ok    $1"; else echo "FAIL  $1"; failed=1; fi
}
check "position-independent executable" "readelf -h '$binary' | grep -q 'DYN (Position-Independent'"
check "RELRO segment" "readelf -l '$binary' | grep -q GNU_RELRO"
check "immediate binding (full RELRO)" "readelf -d '$binary' | grep -q BIND_NOW"
check "stack protector" "nm -D '$binary' | grep -q __stack_chk_fail"
check "fortified calls" "nm -D '$binary' | grep -q '_chk@'"
exit $failed
