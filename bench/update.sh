#!/usr/bin/env bash
# Self-update: download and signature check of a payload from a feed on 127.0.0.1, as the updater does
# them (streamed to disk, BLAKE2b-prehashed check), against `curl -o` + `minisign -V` on the same file in
# the same run. Medians of UPDATE_RUNS (21) runs; UPDATE_MB (100) sets the payload's size.
set -euo pipefail
build=$1
runs=${UPDATE_RUNS:-21}
mb=${UPDATE_MB:-100}
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/feed"
head -c $((mb * 1024 * 1024)) /dev/urandom > "$work/feed/payload.tar.gz"
minisign -G -W -p "$work/key.pub" -s "$work/key.sec" > /dev/null
minisign -S -s "$work/key.sec" -m "$work/feed/payload.tar.gz" -x "$work/payload.minisig" > /dev/null
size=$(stat -c %s "$work/feed/payload.tar.gz")
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/feed" > /dev/null 2>&1 &
server=$!
url=http://127.0.0.1:$port/payload.tar.gz
for _ in $(seq 1 50); do curl -s -o /dev/null "$url" && break; sleep 0.1; done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ours=() ref=()
for _ in $(seq 1 "$runs"); do
  ours+=("$("$build/bench/bench_update" "$url" "$size" "$work/key.pub" "$work/payload.minisig" "$work/ours.bin")")
  rm -f "$work/ref.bin"
  start=$(date +%s%N)
  curl -s -o "$work/ref.bin" "$url"
  minisign -V -q -p "$work/key.pub" -m "$work/ref.bin" -x "$work/payload.minisig"
  ref+=("$(awk -v ns=$(( $(date +%s%N) - start )) 'BEGIN {printf "%.1f", ns / 1e6}')")
done
ours_ms=$(printf '%s\n' "${ours[@]}" | median)
ref_ms=$(printf '%s\n' "${ref[@]}" | median)
printf '%-46s %10s %10s %8s\n' "update ($mb MB payload, medians of $runs)" "updater" "curl+minisign" "ratio"
printf '%-46s %7s ms %7s ms %8s\n' "download + signature check" "$ours_ms" "$ref_ms" "$(awk -v a="$ours_ms" -v b="$ref_ms" 'BEGIN {printf "%.2f", a / b}')"
