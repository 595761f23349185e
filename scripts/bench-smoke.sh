#!/usr/bin/env bash
# Runs every benchmark to its end on small files made for the purpose (a demonstration
# file, a short service list), from the build folder given (default build/). The figures
# mean little at this size; the run proves that each benchmark finishes on its own.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
"$build/dbtool" create-demo "$work/demo.mdb" >/dev/null
timeout 600 "$build/bench/bench_startup" "$work/demo.mdb"
timeout 600 "$build/bench/bench_dispatch" "$work/demo.mdb" --reps 5
timeout 600 "$build/bench/bench_accounts" "$work/demo.mdb" --reps 3
timeout 600 "$build/bench/bench_services" "$work/demo.mdb" --reps 3
timeout 600 "$build/bench/bench_report_list" 300
timeout 600 "$build/bench/bench_login" --reps 3
timeout 600 "$build/bench/bench_callerid" "$work/demo.mdb" --reps 3
echo "benchmarks ran to the end"
