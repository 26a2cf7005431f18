#!/usr/bin/env bash
# The command line as a user meets it: exit codes, one-line errors, the version, standard
# output, and writes that fail.
set -euo pipefail
record=$(realpath "$1")
version=$2
build=${3:-plain}  # "sanitized" for a build with the sanitizers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ "$("$record" --version)" = "fourbars-record $version" ] || fail "--version"
"$record" --help | grep -q -- '--cycles N' || fail "--help lists the options"
"$record" --help | grep -q -- '^Exit status: 0 when everything was written; 1 when an output exists already' ||
  fail "--help gives the status of an output that exists"

for arguments in "--cycles" "--cycles 0 -o x.gif" "--bogus -o x.gif" "" "--press 1,a -o x.gif" \
  "-o a.gif -o b.gif"; do
  # shellcheck disable=SC2086
  status=0; "$record" $arguments 2>err || status=$?
  [ "$status" = 2 ] || fail "'$arguments' exits $status, not 2"
  [ "$(wc -l <err)" = 1 ] || fail "'$arguments' says more than one line: $(cat err)"
done

"$record" -o - >out.gif 2>err || fail "-o - exits non-zero"
[ "$(head -c 6 out.gif)" = GIF89a ] || fail "-o - writes no GIF to standard output"
grep -q '^fourbars-record: standard output: 72 frames, [0-9]* bytes, 4.10 s$' err ||
  fail "the report line: $(cat err)"

# A reader that takes the start and goes: one line that says so and the status of a failed write,
# not a death by SIGPIPE; the recording stops there.
set +o pipefail
"$record" --cycles 20 -o - 2>err | head -c 100 >/dev/null
status=${PIPESTATUS[0]}
set -o pipefail
[ "$status" = 1 ] || fail "-o - | head -c 100 exits $status, not 1"
[ "$(wc -l <err)" = 1 ] && grep -q '^fourbars-record: standard output: its reader has gone (' err ||
  fail "a reader that goes away: $(cat err)"

# A starved descriptor table: a low soft limit is raised towards the hard one; where the hard one
# leaves too few (a GIF and a still need 5), one line says so before anything is made. What the
# test runner left open besides the standard descriptors is closed first, as it would take numbers
# below the limit.
with_only_standard_descriptors() {
  local fd
  for fd in $(ls /proc/$BASHPID/fd); do
    if [ "$fd" -gt 2 ] && [ "$fd" -lt 255 ]; then eval "exec $fd>&-"; fi
  done
  "$@"
}
(with_only_standard_descriptors ulimit -Sn 4 &&
  exec "$record" --from-start --duration 100 -o fd.gif --still 0:fd.png) 2>err ||
  fail "a soft limit of 4 descriptors is not raised: $(cat err)"
[ -s fd.gif ] && [ -s fd.png ] || fail "a soft limit of 4 descriptors: nothing written"
rm -f fd.gif fd.png
# The undefined-behaviour sanitizer needs descriptors of its own to check a call's object, and
# reports every call as wrong without them.
if [ "$build" != sanitized ]; then
  status=0
  (with_only_standard_descriptors ulimit -n 4 &&
    exec "$record" --from-start --duration 100 -o fd.gif --still 0:fd.png) 2>err || status=$?
  [ "$status" = 1 ] && [ "$(wc -l <err)" = 1 ] &&
    grep -q '^fourbars-record: only 4 file descriptors may be open (ulimit -n) and the recording needs at least 5$' err ||
    fail "a hard limit of 4 descriptors exits $status: $(cat err)"
fi

echo keep >kept.gif
status=0; "$record" -o kept.gif 2>err || status=$?
[ "$status" = 1 ] && [ "$(cat kept.gif)" = keep ] || fail "an existing file is overwritten"
[ "$(cat err)" = "fourbars-record: kept.gif: exists; --force replaces it" ] ||
  fail "an existing file: $(cat err)"
"$record" -o kept.gif --force 2>/dev/null && [ "$(head -c 6 kept.gif)" = GIF89a ] ||
  fail "--force does not replace"

if [ -e /dev/full ]; then
  status=0; "$record" -o - >/dev/full 2>err || status=$?
  [ "$status" = 1 ] || fail "a full standard output exits $status"
  status=0; "$record" -o /dev/full 2>err || status=$?
  [ "$status" = 1 ] || fail "-o /dev/full exits $status"
fi
status=0; "$record" -o missing/x.gif 2>err || status=$?
[ "$status" = 1 ] || fail "an unwritable path exits $status"

"$record" --from-start --duration 100 --still 40:a.png --still 100:b.png 2>/dev/null ||
  fail "stills alone"
[ "$(head -c 4 a.png | tail -c 3)" = PNG ] && [ -s b.png ] || fail "no PNG stills"
[ "$(ls -A | sort | tr '\n' ' ')" = "a.png b.png err kept.gif out.gif " ] ||
  fail "files left behind: $(ls -A)"

[ "$failures" = 0 ] && echo "all command-line checks passed"
