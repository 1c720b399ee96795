#!/usr/bin/env bash
# Start-up with three provider keys and a signed-in user's token stored, sealed as the app stores them,
# against the same start with nothing stored: exec to the tables home interactive (the page's own ready
# mark), medians of STARTUP_SECRETS_RUNS (21), each start on a session bus with an unlocked keyring.
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
ORVELLE_APP="$build/orvelle" node "$root/bench/startup_secrets.mjs"
