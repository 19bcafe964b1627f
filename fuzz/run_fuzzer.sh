#!/usr/bin/env bash
# Runs one fuzzer: first every kept regression input of it, then a timed run from its seeds.
#   run_fuzzer.sh BINARY SECONDS WORK_DIR SEED_DIR [REGRESSION_DIR]
# New inputs go to WORK_DIR/corpus; a crash is saved in WORK_DIR as crash-*.
set -euo pipefail
binary=$1 seconds=$2 work=$3 seeds=$4 regressions=${5:-}
mkdir -p "$work/corpus"
if [ -n "$regressions" ] && compgen -G "$regressions/*" >/dev/null; then
  "$binary" "$regressions"/*
fi
"$binary" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" \
  "$work/corpus" "$seeds"
