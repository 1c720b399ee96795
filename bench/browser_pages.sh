#!/usr/bin/env bash
# Page capture: cleaning throughput against parsing alone, and get_content end to end in a real view.
set -euo pipefail
build=$1
"$build/bench/bench_compress_html"
"$build/bench/bench_get_content" 2>/dev/null | grep -v '^\['
