#!/usr/bin/env bash
# Opening a 1,000-message chat against a 20-message one, and a progress report painted with each (ui/bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/ui"
npx vitest run --config vitest.bench.config.ts bench/chatOpen.bench.tsx 2>&1 | grep -E '^chat ' | sed 's/\x1b\[[0-9;]*m//g'
