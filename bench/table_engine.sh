#!/usr/bin/env bash
# Table engine: our commands against references measured in the same run (wc -l, DuckDB's own queries,
# a no-op command). Prints seconds, peak memory and the ratio to the reference.
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common/bench_data.bash"
ensure_bench_data "$build"
export XDG_DATA_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_DATA_HOME"' EXIT
cmd=$build/orvelle-cmd
tool=$build/bench/bench_engine_tool
cat "$data"/data.* > /dev/null  # warm the page cache

measure() { # command... -> "seconds peak_mb"
  /usr/bin/time -f "TIME %e %M" "$@" 2>&1 >/dev/null | grep '^TIME' | tail -n 1 | awk '{printf "%s %d\n", $2, $3 / 1024}'
}
lower() { # the lower of two figures, the second possibly empty
  awk -v a="$1" -v b="$2" 'BEGIN {print (b == "" || a + 0 < b + 0) ? a : b}'
}
best() { # best of 3: "seconds peak_mb"
  local b="" m=0
  for _ in 1 2 3; do
    read -r s mb < <(measure "$@")
    b=$(lower "$s" "$b")
    [ "$mb" -gt "$m" ] && m=$mb
  done
  echo "$b $m"
}
row() { # label, ours(s mb), reference label, reference(s mb), goal
  printf '%-44s %8.2fs %6d MB   %-26s %8.3fs   ratio %6.2f   goal %s\n' "$1" "$2" "$3" "$4" "$5" \
    "$(awk -v a="$2" -v b="$5" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')" "$6"
}
csv=$data/data.csv
deep=$(( rows * 9 / 10 ))
read -r noop_s noop_m < <(best "$cmd" get_opened_files '{}')
read -r wc_s _ < <(best wc -l "$csv")
read -r wcj_s _ < <(best wc -l "$data/data.jsonl")
echo "files: $(du -h "$csv" | cut -f1) CSV, $(du -h "$data/data.parquet" | cut -f1) Parquet, $(du -h "$data/data.jsonl" | cut -f1) JSONL, $(du -h "$data/data.json" | cut -f1) JSON array"
read -r s m < <(best "$cmd" get_file_metadata "{\"filePath\":\"$csv\"}"); row "get_file_metadata CSV" "$s" "$m" "wc -l" "$wc_s" "<= 1.3"
# After import the UI passes the row count it stored, as here for CSV and Parquet; JSON totals are always
# counted (a scan of the file).
for f in csv parquet jsonl json; do
  total=""
  case $f in csv | parquet) total=",\"totalRows\":$rows" ;; esac
  read -r s m < <(best "$cmd" get_table_data "{\"filepath\":\"$data/data.$f\",\"page\":0,\"pageSize\":100$total}")
  row "get_table_data page 0 ($f)" "$s" "$m" "no-op command" "$noop_s" "<= 1.5 (parquet <= 3)"
done
read -r s m < <(best "$cmd" get_table_data "{\"filepath\":\"$csv\",\"page\":$((deep / 100)),\"pageSize\":100,\"totalRows\":$rows}")
row "get_table_data row $deep (CSV)" "$s" "$m" "wc -l" "$wc_s" "<= 1.25"
read -r s m < <(best "$cmd" get_table_data "{\"filepath\":\"$data/data.jsonl\",\"page\":$((deep / 100)),\"pageSize\":100}")
row "get_table_data row $deep (JSONL)" "$s" "$m" "wc -l" "$wcj_s" "<= 1.3"
# In one process, as in the app: the first full pass (the row count) or the first deep page leaves the
# record index, so a later deep page seeks to the nearest mark. Each command's own time, best of 3.
in_process() { # orvelle-cmd arguments -> best milliseconds of each command, in order
  local best=() ms=()
  for _ in 1 2 3; do
    mapfile -t ms < <("$cmd" --time "$@" 2>&1 >/dev/null | awk '/: [0-9.]+ ms$/ {print $(NF-1)}')
    for i in "${!ms[@]}"; do
      if [ -z "${best[$i]:-}" ] || awk -v a="${ms[$i]}" -v b="${best[$i]}" 'BEGIN {exit !(a < b)}'; then best[$i]=${ms[$i]}; fi
    done
  done
  echo "${best[@]}"
}
row_ms() { # label, ours ms, reference label, reference ms, goal
  printf '%-44s %8.1fms           %-26s %8.1fms   ratio %6.2f   goal %s\n' "$1" "$2" "$3" "$4" \
    "$(awk -v a="$2" -v b="$4" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')" "$5"
}
page_args() { # file, page -> get_table_data arguments
  echo "{\"filepath\":\"$1\",\"page\":$2,\"pageSize\":100${3:-}}"
}
csv_total=",\"totalRows\":$rows"
# Page 0 comes first, as in the app after an import; it also pays the process's first page read.
read -r meta_ms first_ms deep_ms other_ms < <(in_process get_file_metadata "{\"filePath\":\"$csv\"}" \
  get_table_data "$(page_args "$csv" 0 "$csv_total")" \
  get_table_data "$(page_args "$csv" $((deep / 100)) "$csv_total")" \
  get_table_data "$(page_args "$csv" $((deep / 100 - 537)) "$csv_total")")
row_ms "one process: get_file_metadata CSV" "$meta_ms" "page 0 after it" "$first_ms" "(the pass that indexes)"
row_ms "one process: row $deep after metadata (CSV)" "$deep_ms" "page 0 after it" "$first_ms" "<= 1.5"
row_ms "one process: another deep page (CSV)" "$other_ms" "page 0 after it" "$first_ms" "<= 1.5"
read -r walk_ms second_ms < <(in_process get_table_data "$(page_args "$csv" $((deep / 100)) "$csv_total")" \
  get_table_data "$(page_args "$csv" $((deep / 100 + 311)) "$csv_total")")
row_ms "one process: first deep page (CSV, walks)" "$walk_ms" "second deep page" "$second_ms" "(the walk that indexes)"
row_ms "one process: second deep page (CSV)" "$second_ms" "page 0 after metadata" "$first_ms" "<= 1.5"
jsonl=$data/data.jsonl
read -r jdeep_ms jother_ms < <(in_process get_table_data "$(page_args "$jsonl" $((deep / 100)))" \
  get_table_data "$(page_args "$jsonl" $((deep / 100 - 537)))")
row_ms "one process: second deep page (JSONL)" "$jother_ms" "first deep page (JSONL)" "$jdeep_ms" "(the count is indexed too)"
read -r s m < <(best "$cmd" get_table_data "{\"filepath\":\"$data/data.parquet\",\"page\":$((deep / 100)),\"pageSize\":100,\"totalRows\":$rows}")
read -r ref_s _ < <(best "$tool" query "SELECT * FROM read_parquet('$data/data.parquet') LIMIT 100 OFFSET $deep")
row "get_table_data row $deep (Parquet)" "$s" "$m" "no-op command" "$noop_s" "<= 3 (DuckDB: ${ref_s}s)"
jrows=$(( rows / 10 ))
read -r s m < <(best "$cmd" get_table_data "{\"filepath\":\"$data/data.json\",\"page\":$((jrows * 9 / 1000)),\"pageSize\":100}")
jsize=$(( $(stat -c %s "$data/data.json") / 1048576 ))
row "get_table_data deep page (JSON array)" "$s" "$m" "file size ${jsize} MB" "0" "peak < 2x file size"
query="SELECT region, count(*) AS n, sum(amount) AS total FROM data GROUP BY region ORDER BY region"
read -r s m < <(best "$cmd" execute_sql "{\"inputPath\":\"$csv\",\"sql\":\"$query\"}")
read -r ref_s _ < <(best "$tool" query "SELECT region, count(*) AS n, sum(amount) AS total FROM read_csv('$csv') GROUP BY region ORDER BY region")
row "execute_sql GROUP BY (CSV)" "$s" "$m" "DuckDB's own query" "$ref_s" "<= 1.5, peak < 1 GB"
# Split and export write the file's own bytes (copied in the kernel): compared with cp of the same file
# into the same folder. The writes are taken in rounds, each round one of every kind, so the disk's
# changing pace weighs on the reference and on ours alike; every write goes into files that do not exist
# yet and starts with the disk's write-back done (otherwise the pages an earlier run left dirty are
# flushed while the next one runs, and whichever comes later pays for them).
out=$(mktemp -d -p "$data")
trap 'rm -rf "$XDG_DATA_HOME" "$out"' EXIT
fresh() { rm -rf "${out:?}"/*; mkdir -p "$out/split"; sync; }
last_ms() { "$cmd" --time "$@" 2>&1 >/dev/null | awk '/: [0-9.]+ ms$/ {v = $(NF-1)} END {print v}'; }
split_args="{\"inputPath\":\"$csv\",\"outputDir\":\"$out/split\",\"numSplits\":10}"
save_args="{\"inputPath\":\"$csv\",\"outputPath\":\"$out/saved.csv\"}"
cp_s="" split_s="" split_m=0 save_s="" save_m=0 split_ms="" save_ms=""
for _ in 1 2 3; do
  fresh; read -r s _ < <(measure cp "$csv" "$out/copy.csv"); cp_s=$(lower "$s" "$cp_s")
  fresh; read -r s m < <(measure "$cmd" split_table "$split_args"); split_s=$(lower "$s" "$split_s"); split_m=$(( m > split_m ? m : split_m ))
  fresh; read -r s m < <(measure "$cmd" save_table "$save_args"); save_s=$(lower "$s" "$save_s"); save_m=$(( m > save_m ? m : save_m ))
  # In the app a split or export follows the import's row count, whose pass left the record index: the
  # count and the chunk boundaries come from it.
  fresh; split_ms=$(lower "$(last_ms get_file_metadata "{\"filePath\":\"$csv\"}" split_table "$split_args")" "$split_ms")
  fresh; save_ms=$(lower "$(last_ms get_file_metadata "{\"filePath\":\"$csv\"}" save_table "$save_args")" "$save_ms")
done
row "split_table into 10 (CSV)" "$split_s" "$split_m" "cp of the file" "$cp_s" "<= 2, peak < 300 MB"
row "save_table (CSV)" "$save_s" "$save_m" "cp of the file" "$cp_s" "<= 1.5, peak < 300 MB"
cp_ms=$(awk -v s="$cp_s" 'BEGIN {print s * 1000}')
row_ms "one process: split after metadata (CSV)" "$split_ms" "cp of the file" "$cp_ms" "<= 2"
row_ms "one process: save after metadata (CSV)" "$save_ms" "cp of the file" "$cp_ms" "<= 1.5"
