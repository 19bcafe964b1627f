#!/usr/bin/env bash
# The lines and decision branches of src/ that the unit tests run, counted by gcovr over a build
# with gcc's coverage counters in build/coverage (no sanitizers). Printed, never judged: a line
# that ran is not a line whose fault a test would notice (scripts/plant_slips.py measures that).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
# Only this measurement needs gcovr, so the test command's set-up leaves it out.
if ! command -v gcovr >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq gcovr >/dev/null
fi
build=build/coverage
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="--coverage -O0" -DCMAKE_EXE_LINKER_FLAGS=--coverage >/dev/null
cmake --build "$build" >/dev/null
find "$build" -name '*.gcda' -delete
ctest --test-dir "$build" -j2 --output-on-failure >"$build/ctest.log" 2>&1 ||
  { cat "$build/ctest.log"; exit 1; }
echo "=== lines"
gcovr -r . --filter src/ "$build" | sed -n '/^File/,$p'
echo "=== decision branches (exception paths and unreachable ones left out)"
gcovr -r . --filter src/ --branches --exclude-throw-branches --exclude-unreachable-branches \
  "$build" | grep "^TOTAL"
