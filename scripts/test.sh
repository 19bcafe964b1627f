#!/usr/bin/env bash
# Every test, or only those of the presets named (native, fuzz, win32, win64), as build.sh takes
# them: "scripts/test.sh native win64" leaves out the slow 32-bit stage.
#   native  the unit tests on a simulated Windows, with sanitizers
#   fuzz    a short run of each fuzzer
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

status=0
for preset in "${presets[@]}"; do
  echo "=== tests: $preset"
  # Unit tests and fuzzers are independent of each other and use every core; the Wine tests run
  # one at a time (they share prefixes, c:\csb.log and their timing).
  jobs=()
  case $preset in native | fuzz) jobs=(-j "$(nproc)") ;; esac
  ctest --preset "$preset" "${jobs[@]}" || status=1
done
exit $status
