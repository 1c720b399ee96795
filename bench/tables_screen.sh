#!/usr/bin/env bash
# The tables screen in the real app on the benchmark CSV (10 million rows unless BENCH_ROWS says less):
# a drop to its first page shown, page flips cached and not, the last page, and a 500-column grid, each
# against the host's own command times or a smaller grid measured in the same run.
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${BENCH_ROWS:-10000000}
data=${BENCH_DATA:-$root/bench/data}
mkdir -p "$data"
if [ ! -f "$data/data.json" ] || [ "$(cat "$data/rows" 2>/dev/null)" != "$rows" ]; then
  echo "generating $rows rows in $data ..."
  rm -f "$data"/data.*
  "$build/bench/bench_engine_tool" generate "$data" "$rows"
  echo "$rows" > "$data/rows"
fi
cat "$data/data.csv" > /dev/null  # warm the page cache
ORVELLE_APP="$build/orvelle" ORVELLE_DRAG_SOURCE="$build/tests/e2e/e2e_drag_source" BENCH_CSV="$data/data.csv" BENCH_ROWS="$rows" \
  node "$root/bench/tables_screen.mjs"
