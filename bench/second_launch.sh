#!/usr/bin/env bash
# A later start while the app runs: exec to exit of the second process, which hands its arguments to the
# running instance over the session bus, against a bare GtkApplication with the same libraries doing
# the same handover; then exec to the "single-instance" event handled in the running window's page,
# against exec to the bare primary's command-line handler (second_launch_page.mjs, the app driven by
# WebDriver). Medians of SECOND_LAUNCH_RUNS (21), on a private session bus and display.
set -euo pipefail
if [ -z "${ORVELLE_BENCH_BUS:-}" ]; then exec env ORVELLE_BENCH_BUS=1 dbus-run-session -- bash "$0" "$@"; fi
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${SECOND_LAUNCH_RUNS:-21}
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config HOME=$work

wait_line() { for _ in $(seq 1 300); do grep -qF -- "$2" "$1" && return 0; sleep 0.1; done; echo "no '$2' in $1" >&2; exit 1; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Milliseconds from exec to exit of `$@`, each run.
times() {
  for _ in $(seq 1 "$runs"); do
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1
    awk -v ns=$(( $(date +%s%N) - start )) 'BEGIN {printf "%.1f\n", ns / 1e6}'
  done
}

"$build/orvelle" > "$work/app.log" 2>&1 &
pids+=($!)
wait_line "$work/app.log" "Main window loaded"
"$build/bench/bench_bare_instance" > "$work/bare.log" 2>&1 &
pids+=($!)
wait_line "$work/bare.log" "ready"

ours=$(times "$build/orvelle" --bench-second-start | median)
bare=$(times "$build/bench/bench_bare_instance" --bench-second-start | median)
printf '%-46s %10s %10s %8s\n' "later start (medians of $runs)" "orvelle" "bare app" "ratio"
printf '%-46s %7s ms %7s ms %8s\n' "exec to exit of the later start" "$ours" "$bare" "$(awk -v a="$ours" -v b="$bare" 'BEGIN {printf "%.2f", a / b}')"

# The in-page half: the primaries above give way to a launch driven by WebDriver, on a bus of its own.
for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
ORVELLE_APP="$build/orvelle" BARE_INSTANCE="$build/bench/bench_bare_instance" SECOND_LAUNCH_RUNS=$runs \
  node "$root/bench/second_launch_page.mjs"
