#!/usr/bin/env bash
# Checks that a binary carries the distribution's hardening: PIE, full RELRO, stack protector and
# fortified library calls. Fortification shows only in calls the compiler could not prove safe,
# so a program may have none; then the probe, built with the same flags, must show that they
# fortify.
set -u
usage="usage: check-hardening.sh BINARY PROBE
  BINARY  the program to check, such as build/fourbars
  PROBE   fortify_probe of the same build (build/tests/hardening/fortify_probe; cmake --build
          build --target fortify_probe makes it): built with the program's flags, it holds a
          call they fortify, which tells whether they do when BINARY has no such call"
case $# in
  2) ;;
  1) [ "$1" = --help ] && { echo "$usage"; exit 0; } ;&
  *) echo "$usage" >&2; exit 2 ;;
esac
binary=$1
probe=$2
for file in "$binary" "$probe"; do
  [ -f "$file" ] || { echo "check-hardening.sh: $file: no such file" >&2; exit 2; }
done
failed=0
check() {
  if eval "$2" >/dev/null 2>&1; then echo "ok    $1"; else echo "FAIL  $1"; failed=1; fi
}
fortified() {
  nm -D --undefined-only "$1" | grep -q '_chk@'
}
check "position-independent executable" "readelf -h '$binary' | grep -q 'DYN (Position-Independent'"
check "RELRO segment" "readelf -l '$binary' | grep -q GNU_RELRO"
check "immediate binding (full RELRO)" "readelf -d '$binary' | grep -q BIND_NOW"
check "stack protector" "nm -D '$binary' | grep -q __stack_chk_fail"
if fortified "$binary"; then
  echo "ok    fortified calls"
elif fortified "$probe"; then
  echo "ok    fortified calls: none in the program, which has no call this compiler checks," \
    "but its flags fortify the probe's"
else
  echo "FAIL  fortified calls: neither the program nor the probe built with its flags has one"
  failed=1
fi
exit $failed
