#!/usr/bin/env bash
# Long fuzzing runs: every fuzzer for SECONDS (default 600), one after the other, from the corpus
# the earlier runs left in build/fuzz/fuzz/work. A crash is saved there as crash-*: keep it in
# fuzz/regressions/<fuzzer>/ once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
scripts/build.sh fuzz >/dev/null
for target in command_line program_directory process_name; do
  echo "=== fuzz_$target, $seconds s"
  fuzz/run_fuzzer.sh "build/fuzz/fuzz/fuzz_$target" "$seconds" "build/fuzz/fuzz/work/$target" \
    "fuzz/seeds/$target" "fuzz/regressions/$target" 2>&1 |
    grep -E '^stat::|^#[0-9]+ *DONE|ERROR|crash-' || true
done
