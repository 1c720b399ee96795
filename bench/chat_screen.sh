#!/usr/bin/env bash
# The chat page in the real app, each figure against a reference from the same run (bench/chat_screen.mjs):
# opening a long chat, progress paint, scrolling, an agent run over a 2 MB page, sending with and without
# a 10 MB attachment, and placing the browser view after a resize. BENCH_ONLY=open,scroll,send,agent,resize
# picks parts.
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
ORVELLE_APP="$build/orvelle" node "$root/bench/chat_screen.mjs"
