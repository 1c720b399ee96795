#!/usr/bin/env bash
# Start-up: time from exec to the main window's first page loaded, and resident memory of the whole
# process tree, for the application and for a bare WebKitGTK program that loads the same page; and the
# time to the tables home being interactive, read from the page's own clock at its first commit (the log
# line that reports it arrives tens of milliseconds later; that figure is printed too).
set -euo pipefail
# The application is one instance per user on the session bus: this run gets a bus of its own, so an
# application started by a test beside it is not taken for the running instance.
if [ -z "${ORVELLE_TEST_BUS:-}" ]; then exec env ORVELLE_TEST_BUS=1 dbus-run-session -- bash "$0" "$@"; fi
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${STARTUP_RUNS:-5}

tree_rss_kb() { # resident memory of a process and all its descendants
  local pids=$1 all=$1 kids
  while [ -n "$pids" ]; do
    kids=$(for p in $pids; do cat /proc/$p/task/*/children 2>/dev/null; done | xargs)
    all="$all $kids"; pids=$kids
  done
  for p in $all; do awk '/^VmRSS/ {print $2}' /proc/$p/status 2>/dev/null; done | awk '{s+=$1} END {print s+0}'
}

measure() { # marker, command...; prints "<ms to the marker line> <rss_kb> <ms to the page's own ready mark>"
  local marker=$1; shift
  local home; home=$(mktemp -d)
  local out; out=$(mktemp)
  local start; start=$(date +%s%N)
  XDG_DATA_HOME=$home/data HOME=$home "$@" > "$out" 2>/dev/null &
  local pid=$!
  for _ in $(seq 1 3000); do grep -q "$marker" "$out" && break; sleep 0.005; done
  local end; end=$(date +%s%N)
  sleep 0.5
  local rss; rss=$(tree_rss_kb $pid)
  # "User interface ready <ms> ms after navigation start (<epoch ms of navigation start>)"
  local page; page=$(sed -n 's/.*User interface ready \([0-9]*\) ms after navigation start (\([0-9]*\)).*/\1 \2/p' "$out" | head -n 1)
  kill -TERM $pid 2>/dev/null; pkill -TERM -P $pid 2>/dev/null || true; wait $pid 2>/dev/null || true
  rm -rf "$home" "$out"
  local page_ms=0
  [ -n "$page" ] && page_ms=$(awk -v p="$page" -v s="$start" 'BEGIN {split(p, a, " "); printf "%d", a[2] + a[1] - s / 1000000}')
  echo "$(( (end - start) / 1000000 )) $rss $page_ms"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

page="file://$root/ui/dist/index.html"
app_ms=(); app_rss=(); ref_ms=(); ref_rss=(); ui_ms=(); line_ms=()
for _ in $(seq 1 "$runs"); do
  read -r ms rss < <(measure "loaded" "$build/bench/bench_minimal_webview" "$page"); ref_ms+=("$ms"); ref_rss+=("$rss")
  read -r ms rss < <(measure "Main window loaded" "$build/orvelle"); app_ms+=("$ms"); app_rss+=("$rss")
  read -r ms _ page_ms < <(measure "User interface ready" "$build/orvelle"); line_ms+=("$ms"); ui_ms+=("$page_ms")
done
a=$(printf '%s\n' "${app_ms[@]}" | median); r=$(printf '%s\n' "${ref_ms[@]}" | median)
u=$(printf '%s\n' "${ui_ms[@]}" | median); l=$(printf '%s\n' "${line_ms[@]}" | median)
am=$(printf '%s\n' "${app_rss[@]}" | median); rm_=$(printf '%s\n' "${ref_rss[@]}" | median)
printf '%-34s %10s %10s %8s\n' "startup (median of $runs)" "app" "floor" "ratio"
printf '%-34s %8s ms %8s ms %8s\n' "exec to first page loaded" "$a" "$r" "$(awk -v a="$a" -v b="$r" 'BEGIN {printf "%.2f", a/b}')"
printf '%-34s %8s ms %8s ms %8s  (goal <= 1.20)\n' "exec to tables home interactive" "$u" "$r" "$(awk -v a="$u" -v b="$r" 'BEGIN {printf "%.2f", a/b}')"
printf '%-34s %8s ms %8s ms %8s  (the ready line reaching the log)\n' "exec to the ready line logged" "$l" "$r" "$(awk -v a="$l" -v b="$r" 'BEGIN {printf "%.2f", a/b}')"
printf '%-34s %7s MB %7s MB %8s\n' "resident memory, all processes" "$((am / 1024))" "$((rm_ / 1024))" "$(awk -v a="$am" -v b="$rm_" 'BEGIN {printf "%.2f", a/b}')"
