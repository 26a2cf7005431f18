#!/usr/bin/env bash
# scripts/prerequisites.sh without root, network or a real package manager: dpkg-query and apt-get
# are stubs on PATH, and the package manager's locks are files of the test's own, held by flock(1).
#   prerequisites-test.sh <scripts/prerequisites.sh>
set -euo pipefail
script=$1
work=$(mktemp -d)
holder=
cleanup() {
  if [ -n "$holder" ]; then
    kill $(ps -o pid= --ppid "$holder") "$holder" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/bin"
# dpkg-query -W -f=... PACKAGE...: the statuses in $work/status ("package status" lines).
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
shift 2
for package; do
  grep -m1 "^$package " "$STUB_STATUS" || echo "dpkg-query: no packages found matching $package" >&2
done
STUB
# apt-get: its arguments, one call a line, into $work/apt.log.
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$STUB_APT_LOG"
STUB
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*
touch "$work/lock-frontend" "$work/lists-lock"
export PATH="$work/bin:$PATH" STUB_STATUS="$work/status" STUB_APT_LOG="$work/apt.log"
export FOURBARS_APT_LOCKS="$work/lock-frontend $work/lists-lock $work/absent-lock"

failures=0
fail() {
  echo "FAIL: $*"
  echo "--- output:"; cat "$work/out"
  echo "--- apt-get calls:"; cat "$work/apt.log" 2>/dev/null || true
  failures=$((failures + 1))
}
# run PURPOSE: the script's output in $work/out, its exit code in $code.
run() {
  rm -f "$work/apt.log"
  code=0
  bash "$script" "$@" >"$work/out" 2>&1 || code=$?
}
installs() { grep -q "^-q -o DPkg::Lock::Timeout=60 install .* $1\( \|$\)" "$work/apt.log" 2>/dev/null; }

# Nothing installed: every command asks apt.
: >"$work/status"
for purpose in run windows web test; do
  run "$purpose"
  [ "$code" -eq 0 ] || fail "$purpose with nothing installed ended with $code"
done
# Everything installed (what the test command asked for), some of it with triggers still to run:
# apt is not called, and nothing said.
sed -n 's/^-q -o DPkg::Lock::Timeout=60 install -y --no-install-recommends //p' "$work/apt.log" |
  tr ' ' '\n' | awk '{ print $0, (NR % 3 ? "installed" : "triggers-pending") }' >"$work/all"
cp "$work/all" "$work/status"
echo "qt6-base-dev triggers-awaited" >>"$work/status"
for purpose in run windows web test; do
  run "$purpose"
  [ "$code" -eq 0 ] && [ ! -e "$work/apt.log" ] && [ ! -s "$work/out" ] ||
    fail "$purpose with everything installed or triggers pending called apt or spoke"
done

# What each command installs, with nothing there: the table is purpose, package, y (installed) or n.
: >"$work/status"
while read -r purpose package wanted; do
  run "$purpose"
  if installs "$package"; then got=y; else got=n; fi
  [ "$got" = "$wanted" ] || fail "$purpose: installs $package: $got, expected $wanted"
done <<'TABLE'
run      qt6-base-dev      y
run      xvfb              y
run      dpkg-dev          y
run      wine              n
run      emscripten        n
run      chromium          n
run      firefox-esr       n
windows  qt6-base-dev      y
windows  wine              y
windows  nsis              y
windows  emscripten        n
web      emscripten        y
web      chromium          y
web      qt6-base-dev      n
web      wine              n
test     wine              y
test     emscripten        y
test     firefox-esr       y
test     webkit2gtk-driver y
test     at-spi2-core      y
test     lintian           y
TABLE

# Only what is missing: a half-configured package is, one with pending triggers is not.
grep -v '^\(xvfb\|xauth\) ' "$work/all" >"$work/status"
echo "xvfb half-configured" >>"$work/status"
echo "xauth triggers-pending" >>"$work/status"
run run
installs xvfb && ! installs xauth && ! installs qt6-base-dev &&
  grep -q "update" "$work/apt.log" || fail "run with xvfb half-configured, xauth triggers-pending"

# A busy package manager: waited for, said so, then installed.
flock -o "$work/lists-lock" sleep 3 >/dev/null 2>&1 &
holder=$!
sleep 0.5
run run
grep -q "^Waiting for the package manager: flock (process $holder) holds $work/lists-lock" "$work/out" &&
  [ "$code" -eq 0 ] && installs xvfb || fail "run while another holds the lock for 3 s"
wait "$holder" || true
holder=

# Still busy after the time allowed: one clear line, nothing installed.
flock -o "$work/lock-frontend" sleep 30 >/dev/null 2>&1 &
holder=$!
sleep 0.5
FOURBARS_APT_LOCK_TIMEOUT=2 run run
[ "$code" -eq 1 ] && [ ! -e "$work/apt.log" ] &&
  grep -q "^The package manager is still busy after 2 s (flock, process $holder, holds $work/lock-frontend): nothing installed" "$work/out" ||
  fail "run while another holds the lock beyond the time allowed"

# A wrong command line: the usage.
for arguments in "" "build" "run web"; do
  run $arguments
  [ "$code" -eq 2 ] && grep -q "^usage: scripts/prerequisites.sh run|windows|web|test" "$work/out" ||
    fail "arguments '$arguments': ended with $code"
done

[ "$failures" -eq 0 ] && echo "prerequisites: all cases passed"
exit "$((failures > 0))"
