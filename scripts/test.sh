#!/usr/bin/env bash
# Every test, or only those of the presets named (native, fuzz, win32, win64), as build.sh takes
# them: "scripts/test.sh native win64" leaves out the slow 32-bit stage.
#   native  the unit tests on a simulated Windows, with sanitizers
#   fuzz    a short run of each fuzzer
#           (with a Wine preset, these two run beside it at the lowest priority; see below)
#   win32   the checks of the shipped 32-bit binary, the release (reproducible builds and zips,
#           signing) and the 32-bit stage: the shipped launch.exe and the contract tests under
#           32-bit Wine, in a pure 32-bit prefix and in a WOW64 one (about 2.5 minutes; about
#           3.5 where 32-bit programs run through qemu)
#   win64   the contract and end-to-end tests of the 64-bit build under Wine
set -uo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(native fuzz win32 win64)
scripts/setup.sh || exit 1
scripts/build.sh "${presets[@]}" || exit 1

# The unit tests and the fuzzers need processor time but keep no clock of their own; the Wine
# tests mostly wait (the launcher's pauses and passes) and measure how long things take. So when
# both are asked for, the former run beside the latter at the lowest priority, where they take
# only the processor time the Wine tests leave (most of it), and what they printed follows at the
# end. There the fuzzers run one after another, so that each has about a core for its run.
cpu_presets=() wine_presets=()
for preset in "${presets[@]}"; do
  case $preset in
  native | fuzz) cpu_presets+=("$preset") ;;
  *) wine_presets+=("$preset") ;;
  esac
done

run_tests() {
  local preset=$1
  shift
  echo "=== tests: $preset"
  ctest --preset "$preset" "$@"
}

# The unit tests are independent of each other, and so are the fuzzers run alone.
run_cpu_tests() {
  local status=0 fuzz_jobs=$1
  for preset in "${cpu_presets[@]}"; do
    case $preset in
    native) run_tests native -j "$(nproc)" || status=1 ;;
    fuzz) run_tests fuzz -j "$fuzz_jobs" || status=1 ;;
    esac
  done
  return $status
}

status=0
if [ ${#wine_presets[@]} -eq 0 ]; then
  run_cpu_tests "$(nproc)" || status=1
else
  cpu_log=$(mktemp)
  trap 'rm -f "$cpu_log"' EXIT
  last=$((${#wine_presets[@]} - 1))
  for index in "${!wine_presets[@]}"; do
    # Beside the last Wine preset: win64 by default, whose Wine runs natively, where the 32-bit
    # stage may run through an emulator that wants the processor itself.
    if [ "$index" -eq "$last" ]; then
      (renice -n 19 -p "$BASHPID" >/dev/null && run_cpu_tests 1) >"$cpu_log" 2>&1 &
      cpu_tests=$!
    fi
    run_tests "${wine_presets[$index]}" || status=1
  done
  wait "$cpu_tests" || status=1
  cat "$cpu_log"
fi
exit $status
