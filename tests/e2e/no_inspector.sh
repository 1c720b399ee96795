#!/usr/bin/env bash
# Without the automation flag the application never opens WebKit's remote inspector, even when the
# environment asks for one.
set -euo pipefail
# The application is one instance per user on the session bus: this run gets a bus of its own, so an
# application started by a test beside it is not taken for the running instance.
if [ -z "${ORVELLE_TEST_BUS:-}" ]; then exec env ORVELLE_TEST_BUS=1 dbus-run-session -- bash "$0" "$@"; fi
app=$1
work=$(mktemp -d)
port=$(( 20000 + RANDOM % 20000 ))
export XDG_DATA_HOME=$work/data
WEBKIT_INSPECTOR_SERVER=127.0.0.1:$port "$app" > "$work/out.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 1 200); do grep -q "Main window loaded" "$work/out.log" && break; sleep 0.1; done
grep -q "Main window loaded" "$work/out.log" || { cat "$work/out.log"; exit 1; }
# The inspector speaks its own protocol over TCP: any accepted connection means it is open.
if timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null; then
  echo "an inspector answers on port $port"
  exit 1
fi
echo ok
