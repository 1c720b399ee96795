#!/usr/bin/env bash
# Split, UTF-8 conversion and JSON to JSONL against cp, iconv and DuckDB's own COPY in the same run.
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
data=${BENCH_DATA:-$root/bench/data}
[ -f "$data/data.csv" ] || bash "$root/bench/table_engine.sh" "$build" > /dev/null
work=$(mktemp -d "$data/work.XXXXXX")
export XDG_DATA_HOME=$work/app
trap 'rm -rf "$work"' EXIT
cmd=$build/orvelle-cmd
measure() { /usr/bin/time -f "TIME %e %M" "$@" 2>&1 >/dev/null | grep '^TIME' | tail -n 1 | awk '{printf "%s %d\n", $2, $3 / 1024}'; }
row() {
  printf '%-40s %8.2fs %6d MB   %-28s %8.2fs   ratio %6.2f   goal %s\n' "$1" "$2" "$3" "$4" "$5" \
    "$(awk -v a="$2" -v b="$5" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')" "$6"
}
csv=$data/data.csv
read -r ref _ < <(measure cp "$csv" "$work/copy.csv"); rm -f "$work/copy.csv"
mkdir -p "$work/split"
read -r s m < <(measure "$cmd" split_table "{\"inputPath\":\"$csv\",\"outputDir\":\"$work/split\",\"numSplits\":10}")
row "split_table into 10 (CSV)" "$s" "$m" "cp of the file" "$ref" "<= 2, peak < 300 MB"
rm -rf "$work/split"
# A windows-1252 copy of the CSV: an accented letter before a space in every name.
sed 's/customer /caf\xe9 customer /' "$csv" > "$work/latin.csv"
read -r ref _ < <(measure iconv -f WINDOWS-1252 -t UTF-8 -o "$work/iconv.csv" "$work/latin.csv"); rm -f "$work/iconv.csv"
read -r s m < <(measure "$cmd" convert_file_to_utf8 "{\"inputPath\":\"$work/latin.csv\",\"outputDir\":\"$work/converted\"}")
row "convert_file_to_utf8 (windows-1252)" "$s" "$m" "iconv -f WINDOWS-1252" "$ref" "<= 2, peak < 300 MB"
rm -rf "$work/converted" "$work/latin.csv"
read -r ref _ < <(measure "$build/bench/bench_engine_tool" query "COPY (SELECT * FROM read_json('$data/data.json', format = 'array')) TO '$work/ref.jsonl' (FORMAT JSON)")
read -r s m < <(measure "$cmd" convert_json_to_jsonl "{\"inputPath\":\"$data/data.json\",\"outputPath\":\"$work/out.jsonl\"}")
row "convert_json_to_jsonl ($(( $(cat "$data/rows" 2>/dev/null || echo 10000000) / 10 )) objects)" "$s" "$m" "DuckDB's own COPY" "$ref" "<= 2, peak < 300 MB"
