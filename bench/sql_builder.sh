#!/usr/bin/env bash
# The SQL query builder in the real app: Execute to the first 100 result rows shown, against
# execute_sql's own round trip for the same GROUP BY, on a generated CSV (ROWS rows, default 1,000,000).
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
ORVELLE_APP="$build/orvelle" ORVELLE_ENGINE_TOOL="$build/bench/bench_engine_tool" node "$root/bench/sql_builder.mjs"
