#!/usr/bin/env bash
# The invoke round trip in the real app (median of 1,000 calls of a trivial command) against a bare
# postMessage round trip in the same web view.
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
ORVELLE_APP="$build/orvelle" node "$root/bench/ui_bridge.mjs"
