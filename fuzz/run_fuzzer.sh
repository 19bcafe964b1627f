#!/usr/bin/env bash
# Runs one fuzzer: first every kept regression input of it, then a run from its seeds, limited by
# LIMIT: "runs=N" is the same run every time (a fixed seed, and WORK_DIR emptied first), while
# "seconds=S" goes on from the corpus that earlier runs left in WORK_DIR.
#   run_fuzzer.sh BINARY LIMIT WORK_DIR SEED_DIR [REGRESSION_DIR]
# New inputs go to WORK_DIR/corpus; a crash is saved in WORK_DIR as crash-*.
set -euo pipefail
binary=$1 limit=$2 work=$3 seeds=$4 regressions=${5:-}
case $limit in
runs=*) limit_options=("-runs=${limit#runs=}" -seed=1) && rm -rf "$work" ;;
seconds=*) limit_options=("-max_total_time=${limit#seconds=}") ;;
*) echo "unknown limit: $limit" >&2; exit 2 ;;
esac
mkdir -p "$work/corpus"
# AddressSanitizer holds freed memory back (256 MB by default) so that a use after free finds it
# still poisoned. One input's simulated Windows is made and freed within its run (about 40
# allocations, 10 KB), so 16 MB still catches such a use within an input, and the freed memory
# comes back while it is still in the processor's caches: 490 MB of memory per fuzzer to 70 MB,
# and a tenth to a quarter less time. A caller's own options come after it, and so win.
export ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
if [ -n "$regressions" ] && compgen -G "$regressions/*" >/dev/null; then
  "$binary" "$regressions"/*
fi
"$binary" "${limit_options[@]}" -print_final_stats=1 -artifact_prefix="$work/" \
  "$work/corpus" "$seeds"
