#!/usr/bin/env bash
# Every test: the unit tests on a simulated Windows, a short run of each fuzzer, the checks of the
# 32-bit binary, and the contract and end-to-end tests of the 64-bit build under Wine.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1
scripts/build.sh || exit 1

status=0
for preset in native fuzz win32 win64; do
  echo "=== tests: $preset"
  ctest --preset "$preset" || status=1
done
exit $status
