#!/usr/bin/env bash
# The SQL query builder in the real app, on a generated CSV (ROWS rows, default 1,000,000), each against
# its reference in the same run: Execute to the first 100 result rows shown (execute_sql alone, a GROUP BY),
# a whole-table sort (the same query alone), a column profile (its aggregate alone), opening the builder
# (opening the details dialog) and "See all rows" to the new table's first page (the metadata and page
# reads alone).
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
ORVELLE_APP="$build/orvelle" ORVELLE_ENGINE_TOOL="$build/bench/bench_engine_tool" node "$root/bench/sql_builder.mjs"
