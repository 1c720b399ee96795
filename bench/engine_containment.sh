#!/usr/bin/env bash
# Engine containment: the table commands' engine work runs in the orvelle-engine worker process. Its cost
# on page reads, against the same work in the command's own process (orvelle-cmd --in-process), in the
# same run: the two alternate, and each figure is the median of REPEAT runs (default 9). Wall times of a
# whole orvelle-cmd run (a new process: the worker starts with it) and per-command times in one process
# (the worker already running, as in the app after its first table).
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common/bench_data.bash"
ensure_bench_data "$build"
export XDG_DATA_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_DATA_HOME"' EXIT
cmd=$build/orvelle-cmd
repeat=${REPEAT:-9}
csv=$data/data.csv
deep=$(( rows * 9 / 10 ))
cat "$data"/data.csv "$data"/data.jsonl > /dev/null  # warm the page cache

median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }
wall_ms() { # command... -> milliseconds of one run
  local t0 t1
  t0=$(date +%s%N)
  "$@" > /dev/null 2>&1
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000 )) | awk '{printf "%.1f\n", $1 / 1000}'
}
command_ms() { # orvelle-cmd arguments -> each command's milliseconds, one line
  "$cmd" --time "$@" 2>&1 > /dev/null | awk '/: [0-9.]+ ms$/ {printf "%s ", $(NF-1)} END {print ""}'
}
row() { # label, contained ms, in-process ms
  printf '%-52s %9.1fms  in process %9.1fms   ratio %5.2f   goal <= 1.1\n' "$1" "$2" "$3" \
    "$(awk -v a="$2" -v b="$3" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')"
}
page() { echo "{\"filepath\":\"$1\",\"page\":$2,\"pageSize\":100${3:-}}"; }
total=",\"totalRows\":$rows"

# A whole run of the tool for one page: the worker's start is part of the contained figure.
for label_args in "page 0 (CSV)|$(page "$csv" 0 "$total")" "row $deep (CSV)|$(page "$csv" $((deep / 100)) "$total")" \
                  "page 0 (JSONL)|$(page "$data/data.jsonl" 0)"; do
  label=${label_args%%|*}
  args=${label_args#*|}
  contained=() inproc=()
  for _ in $(seq "$repeat"); do
    contained+=("$(wall_ms "$cmd" get_table_data "$args")")
    inproc+=("$(wall_ms "$cmd" --in-process get_table_data "$args")")
  done
  row "new process: $label" "$(printf '%s\n' "${contained[@]}" | median)" "$(printf '%s\n' "${inproc[@]}" | median)"
done

# One process, as in the app: metadata, page 0, a deep page, another deep page; each command's own time.
seq_args=(get_file_metadata "{\"filePath\":\"$csv\"}" get_table_data "$(page "$csv" 0 "$total")"
          get_table_data "$(page "$csv" $((deep / 100)) "$total")" get_table_data "$(page "$csv" $((deep / 100 - 537)) "$total")")
declare -a c0 c1 c2 c3 i0 i1 i2 i3
for _ in $(seq "$repeat"); do
  read -r a b c d < <(command_ms "${seq_args[@]}")
  c0+=("$a") c1+=("$b") c2+=("$c") c3+=("$d")
  read -r a b c d < <(command_ms --in-process "${seq_args[@]}")
  i0+=("$a") i1+=("$b") i2+=("$c") i3+=("$d")
done
m() { printf '%s\n' "$@" | median; }
row "one process: get_file_metadata (CSV)" "$(m "${c0[@]}")" "$(m "${i0[@]}")"
row "one process: page 0 after it (CSV)" "$(m "${c1[@]}")" "$(m "${i1[@]}")"
row "one process: row $deep (CSV)" "$(m "${c2[@]}")" "$(m "${i2[@]}")"
row "one process: another deep page (CSV)" "$(m "${c3[@]}")" "$(m "${i3[@]}")"
