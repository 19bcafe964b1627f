#!/usr/bin/env bash
# Long fuzzing runs: every fuzzer for SECONDS (default 600), one after the other, from the corpus
# the earlier runs left in build/fuzz/fuzz/work. A crash is saved there as crash-*: keep it in
# fuzz/regressions/<fuzzer>/ once it is fixed. Full output: build/fuzz/fuzz/work/<fuzzer>.log
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
scripts/build.sh fuzz >/dev/null
status=0
for target in command_line program_directory process_name; do
  echo "=== fuzz_$target, $seconds s"
  work=build/fuzz/fuzz/work/$target
  mkdir -p "$work"
  fuzz/run_fuzzer.sh "build/fuzz/bin/fuzz_$target" "seconds=$seconds" "$work" \
    "fuzz/seeds/$target" "fuzz/regressions/$target" >"$work.log" 2>&1 || status=1
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)|^#[0-9]+.*cov:' \
    "$work.log" | tail -4
  grep -E 'ERROR|crash-' "$work.log" || true
done
exit $status
