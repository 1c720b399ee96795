#!/usr/bin/env bash
# End-to-end smoke test: the real application, started for automation by WebKitWebDriver, shows the
# embedded UI on its own origin and answers a command through the page's invoke.
set -euo pipefail
# The application is one instance per user on the session bus: this run gets a bus of its own, so an
# application started by a test beside it is not taken for the running instance.
if [ -z "${ORVELLE_TEST_BUS:-}" ]; then exec env ORVELLE_TEST_BUS=1 dbus-run-session -- bash "$0" "$@"; fi
app=$1
work=$(mktemp -d)
port=$(( 20000 + RANDOM % 20000 ))
export XDG_DATA_HOME=$work/data
WebKitWebDriver --port=$port > "$work/driver.log" 2>&1 &
driver=$!
cleanup() {
  [ -n "${sid:-}" ] && curl -s -X DELETE "http://127.0.0.1:$port/session/$sid" > /dev/null || true
  kill $driver 2>/dev/null || true
  wait $driver 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 1 50); do curl -s "http://127.0.0.1:$port/status" > /dev/null && break; sleep 0.1; done
session=$(curl -s --max-time 60 -X POST "http://127.0.0.1:$port/session" -H 'Content-Type: application/json' \
  -d "{\"capabilities\":{\"alwaysMatch\":{\"browserName\":\"orvelle\",\"webkitgtk:browserOptions\":{\"binary\":\"$app\",\"args\":[\"--automation\"]}}}}")
sid=$(printf '%s' "$session" | grep -o '"sessionId":"[^"]*"' | cut -d'"' -f4)
[ -n "$sid" ] || { echo "no session: $session"; cat "$work/driver.log"; exit 1; }
script='const done = arguments[0]; const wait = () => window.__ORVELLE__ ? window.__ORVELLE__.invoke("get_opened_files").then(v => done(location.origin + " " + JSON.stringify(v)), e => done("error " + e)) : setTimeout(wait, 50); wait();'
answer=$(curl -s --max-time 30 -X POST "http://127.0.0.1:$port/session/$sid/execute/async" -H 'Content-Type: application/json' \
  -d "{\"script\":$(printf '%s' "$script" | sed 's/\\/\\\\/g; s/"/\\"/g; s/^/"/; s/$/"/'),\"args\":[]}")
echo "answer: $answer"
case $answer in
  *'"value":"orvelle://localhost []"'*) echo "ok" ;;
  *) exit 1 ;;
esac
