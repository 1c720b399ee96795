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
    # The daemon answers before its login keyring exists: wait until the default collection is there and
    # unlocked, or a store would ask for a prompt that cannot appear.
    dbus-run-session -- bash -c 'printf test | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
                                 for _ in $(seq 1 100); do
                                   gdbus call --session --dest org.freedesktop.secrets \
                                     --object-path /org/freedesktop/secrets/aliases/default \
                                     --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked \
                                     2>/dev/null | grep -q false && break
                                   sleep 0.1
                                 done
                                 exec "$0" --gtest_filter="$1"' "$binary" "$filter" ;;
  *) echo "usage: run_keyring_tests.sh unlocked|locked|none BINARY" >&2; exit 2 ;;
esac
