#!/usr/bin/env bash
# Store: per-operation latency through the SQL facility against the sqlite3 command-line tool running the
# same statements on the same kind of store, in the same run.
set -euo pipefail
build=$1
messages=${STORE_MESSAGES:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/app
read -r ours_insert ours_list < <("$build/bench/bench_store" "$work/script.sql" "$messages")
# Reference: a fresh store with the same schema, the same statements through sqlite3.
for f in "$XDG_DATA_HOME"/orvelle.studio.desk/orvelle_local.db*; do cp "$f" "$work/ref.db${f##*orvelle_local.db}"; done
sqlite3 "$work/ref.db" "DELETE FROM reasoning_steps; DELETE FROM chat_messages; DELETE FROM chats; PRAGMA wal_checkpoint(TRUNCATE);" > /dev/null
start=$(date +%s%N)
sqlite3 "$work/ref.db" < "$work/script.sql" > /dev/null
ref_insert=$(awk -v ns=$(( $(date +%s%N) - start )) -v n="$messages" 'BEGIN {printf "%.1f", ns / 1000 / n}')
list="SELECT * FROM chat_messages WHERE chat_id = 'bench' ORDER BY created_at ASC LIMIT 1000;"
for _ in $(seq 1 50); do echo "$list"; done > "$work/list.sql"
start=$(date +%s%N)
sqlite3 "$work/ref.db" < "$work/list.sql" > /dev/null
ref_list=$(awk -v ns=$(( $(date +%s%N) - start )) 'BEGIN {printf "%.1f", ns / 1000 / 50}')
printf '%-46s %10s %10s %8s\n' "store ($messages messages x 5 steps)" "facility" "sqlite3" "ratio"
printf '%-46s %8s us %8s us %8s\n' "insert: one transaction per message" "$ours_insert" "$ref_insert" "$(awk -v a="$ours_insert" -v b="$ref_insert" 'BEGIN {printf "%.2f", a / b}')"
printf '%-46s %8s us %8s us %8s\n' "list a chat of 1,000 messages" "$ours_list" "$ref_list" "$(awk -v a="$ours_list" -v b="$ref_list" 'BEGIN {printf "%.2f", a / b}')"
