#!/usr/bin/env bash
# Runs the secret key tests in a session of their own: "unlocked" and "locked" on a private session bus
# with gnome-keyring unlocked by a test password, "none" with no session bus at all. The home is
# temporary, so no real keyring or key file is touched; no display, so no unlock prompt can appear.
set -euo pipefail
mode=$1 binary=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data ORVELLE_TEST_KEYRING=$mode
unset DISPLAY WAYLAND_DISPLAY
case $mode in
  none)
    DBUS_SESSION_BUS_ADDRESS=unix:path=$home/no-bus "$binary" --gtest_filter='SecretKeyNoKeyring.*' ;;
  unlocked|locked)
    filter=SecretKeyKeyring.*
    [ "$mode" = locked ] && filter=SecretKeyLockedKeyring.*
    dbus-run-session -- bash -c 'printf test | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
                                 exec "$0" --gtest_filter="$1"' "$binary" "$filter" ;;
  *) echo "usage: run_keyring_tests.sh unlocked|locked|none BINARY" >&2; exit 2 ;;
esac
