#!/usr/bin/env bash
# The chat page in the real app: a 1,000-message chat opened against a 20-message one, and a progress
# report painted with each (bench/chat_screen.mjs).
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
ORVELLE_APP="$build/orvelle" node "$root/bench/chat_screen.mjs"
