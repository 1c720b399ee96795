#!/usr/bin/env bash
# The user-level install end to end: with the installed copy running, opening an orvelle:// link the
# desktop's way (gio open, through the installed launcher) starts a second process that hands the link
# to the running one and ends; the running one writes the start out with the token hidden.
set -euo pipefail
if [ -z "${ORVELLE_TEST_BUS:-}" ]; then exec env ORVELLE_TEST_BUS=1 dbus-run-session -- bash "$0" "$@"; fi
root=$1
build=$2
work=$(mktemp -d)
first=
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null && wait "$first" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- the running copy's output"; cat "$work/first.log" 2>/dev/null || true; exit 1; }
command -v gio > /dev/null || { echo "gio is not installed: nothing to check"; exit 0; }
wait_line() { # file, fixed text
  for _ in $(seq 1 300); do grep -qF -- "$2" "$1" && return 0; sleep 0.1; done
  fail "no line with '$2'"
}

export HOME=$work/home
unset XDG_CONFIG_HOME XDG_DATA_HOME
mkdir -p "$HOME"
make -s -C "$root" install-user BUILD="$build" > /dev/null 2> "$work/make.err" || { cat "$work/make.err"; fail "install-user"; }
app=$HOME/.local/bin/orvelle

"$app" > "$work/first.log" 2>&1 &
first=$!
wait_line "$work/first.log" "Main window loaded"

gio open 'orvelle://auth/callback?token=s3cr3t' || fail "gio open failed"
wait_line "$work/first.log" "Orvelle, [\"$app\", \"orvelle://auth/callback?token=[redacted]\"]"
wait_line "$work/first.log" 'Deep link received: ["orvelle://auth/callback?token=[redacted]"]'
if grep -q s3cr3t "$work/first.log"; then fail "the token was written out"; fi
# The launched copy has ended: only the running one is left.
for _ in $(seq 1 50); do [ "$(pgrep -c -x -f "$app.*" || true)" = 1 ] && break; sleep 0.1; done
[ "$(pgrep -c -x -f "$app.*" || true)" = 1 ] || fail "more than one copy runs: $(pgrep -a -f "$app")"
kill -0 "$first" || fail "the running copy ended"
make -s -C "$root" uninstall-user BUILD="$build" > /dev/null 2>> "$work/make.err"
echo "ok: a link opened through the installed launcher reaches the running copy"
