#!/usr/bin/env bash
# One instance per user, seen from the processes: a later start hands over and ends at once, touching
# no file of the user's; the running instance writes the start to standard output with any sign-in
# token hidden; without a session bus a lock on the data directory turns a later start away.
set -euo pipefail
if [ -z "${ORVELLE_TEST_BUS:-}" ]; then exec env ORVELLE_TEST_BUS=1 dbus-run-session -- bash "$0" "$@"; fi
app=$1
work=$(mktemp -d)
export XDG_DATA_HOME=$work/data
first=
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null && wait "$first" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- first instance's output"; cat "$work/first.log" 2>/dev/null || true; exit 1; }
wait_line() { # file, fixed text
  for _ in $(seq 1 300); do grep -qF -- "$2" "$1" && return 0; sleep 0.1; done
  fail "no line with '$2' in $1"
}
start_first() {
  "$app" > "$work/first.log" 2>&1 &
  first=$!
  wait_line "$work/first.log" "Main window loaded"
  # The start's own last writes: the store opened by the page, then the update check a few seconds on.
  wait_line "$work/first.log" "No update is offered"
  sleep 1
}
# Size and modification time of the store files and the log.
snapshot() { find "$XDG_DATA_HOME/orvelle.studio.desk" -maxdepth 2 -type f \( -name 'orvelle_local.db*' -o -name '*.log' \) -printf '%p %s %T@\n' | sort; }

mkdir -p "$work/elsewhere"
cd "$work/elsewhere"
start_first
snapshot > "$work/before"
[ -s "$work/before" ] || fail "no store or log to compare"

# A sign-in link: the later start ends with 0 and says nothing; the instance prints it redacted.
out=$("$app" 'orvelle://auth/callback?token=s3cr3t&x=1') || fail "the later start exited with $?"
[ -z "$out" ] || fail "the later start wrote: $out"
wait_line "$work/first.log" "Orvelle, [\"$app\", \"orvelle://auth/callback?token=[redacted]&x=1\"], $work/elsewhere"
wait_line "$work/first.log" 'Deep link received: ["orvelle://auth/callback?token=[redacted]&x=1"]'
if grep -rq s3cr3t "$work/first.log" "$XDG_DATA_HOME/orvelle.studio.desk/logs"; then fail "the token was written out"; fi

# Bytes that are not UTF-8 arrive as replacement characters, and the instance lives on.
"$app" $'a\xffb' > /dev/null || fail "the later start with a non-UTF-8 argument exited with $?"
wait_line "$work/first.log" "Orvelle, [\"$app\", \"a"$'\xef\xbf\xbd'"b\"]"
kill -0 "$first" || fail "the instance ended"

sleep 1
snapshot > "$work/after"
diff "$work/before" "$work/after" || fail "the store or the log changed"
echo "ok: later starts hand over"

# No session bus: the data directory's lock stands in.
kill "$first"; wait "$first" 2>/dev/null || true; first=
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus
start_first
set +e
out=$("$app" /tmp/x.csv)
code=$?
set -e
[ "$code" = 1 ] || fail "without a bus the later start exited with $code"
[ "$out" = "Orvelle is already running" ] || fail "without a bus the later start wrote: $out"
kill -0 "$first" || fail "the instance ended"
echo "ok: without a bus the later start is turned away"
