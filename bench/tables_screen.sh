#!/usr/bin/env bash
# The tables screen in the real app on the benchmark CSV (10 million rows unless BENCH_ROWS says less):
# a drop to its first page shown, page flips cached and not, the last page, and a 500-column grid, each
# against the host's own command times or a smaller grid measured in the same run.
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common/bench_data.bash"
ensure_bench_data "$build"
cat "$data/data.csv" > /dev/null  # warm the page cache
ORVELLE_APP="$build/orvelle" ORVELLE_DRAG_SOURCE="$build/tests/e2e/e2e_drag_source" BENCH_CSV="$data/data.csv" BENCH_ROWS="$rows" \
  node "$root/bench/tables_screen.mjs"
