#!/usr/bin/env bash
# Runs one fuzzer: first every kept regression input of it, then a run from its seeds, limited by
# LIMIT: "runs=N" is the same run every time (below), while "seconds=S" goes on from the corpus
# that earlier runs left in WORK_DIR.
#   run_fuzzer.sh BINARY LIMIT WORK_DIR SEED_DIR [REGRESSION_DIR]
# New inputs go to WORK_DIR/corpus; a crash is saved in WORK_DIR as crash-*.
set -euo pipefail
binary=$1 limit=$2 work=$3 seeds=$4 regressions=${5:-}
# AddressSanitizer holds freed memory back (256 MB by default) so that a use after free finds it
# still poisoned. One input's simulated Windows is made and freed within its run (about 40
# allocations, 10 KB), so 16 MB still catches such a use within an input, and the freed memory
# comes back while it is still in the processor's caches: 490 MB of memory per fuzzer to 70 MB,
# and a tenth to a quarter less time. A caller's own options come after it, and so win.
export ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
case $limit in
runs=* | seconds=*) ;;
*) echo "unknown limit: $limit" >&2; exit 2 ;;
esac
if [ -n "$regressions" ] && compgen -G "$regressions/*" >/dev/null; then
  "$binary" "$regressions"/*
fi

if [ "${limit%%=*}" = seconds ]; then
  mkdir -p "$work/corpus"
  exec "$binary" "-max_total_time=${limit#seconds=}" -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" "$seeds"
fi

# A fixed run of one build makes the same inputs in the same order every time, whatever the
# machine's load: a fixed seed, an empty corpus, and nothing that depends on the clock or on where
# memory lies. libFuzzer takes bytes for its mutations from the values the code compared,
# addresses among them, so the fuzzer runs without address randomisation, from its work folder,
# with the same short arguments and environment (the stack's place follows their length); and it
# neither purges its allocator's caches nor reads its corpus again on a timer, once a second each
# by default, which moves where later allocations lie. Measured: without these, three runs of one
# build found their last new feature at runs 77,545, 24,343 and 38,681. A build in another folder
# holds other paths (the sanitizers keep the sources' names), so its fixed run is another one.
rm -rf "$work"
mkdir -p "$work/corpus"
ln -s "$(realpath "$binary")" "$work/fuzzer"
ln -s "$(realpath "$seeds")" "$work/seeds"
echo "fixed run of ${limit#runs=} in $work"
cd "$work"
exec env -i PATH=/usr/bin:/bin ASAN_OPTIONS="$ASAN_OPTIONS" setarch -R ./fuzzer \
  "-runs=${limit#runs=}" -seed=1 -reload=0 -purge_allocator_interval=-1 -print_final_stats=1 \
  -artifact_prefix=./ corpus seeds
