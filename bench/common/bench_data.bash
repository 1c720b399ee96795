# Sourced by the benchmarks that read the generated table data: makes it once into $data (10 million
# rows unless BENCH_ROWS says otherwise; BENCH_DATA moves it) and sets $rows and $data.
ensure_bench_data() { # build dir
  rows=${BENCH_ROWS:-10000000}
  data=${BENCH_DATA:-$root/bench/data}
  mkdir -p "$data"
  if [ ! -f "$data/data.json" ] || [ "$(cat "$data/rows" 2>/dev/null)" != "$rows" ]; then
    echo "generating $rows rows in $data ..."
    rm -f "$data"/data.*
    "$1/bench/bench_engine_tool" generate "$data" "$rows"
    echo "$rows" > "$data/rows"
  fi
}
