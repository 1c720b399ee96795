#!/usr/bin/env bash
# The agent loop's own cost per iteration, with a model that answers at once (ui/bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/ui"
npx vitest run --config vitest.bench.config.ts 2>&1 | grep -E '^agent loop' | sed 's/\x1b\[[0-9;]*m//g'
