#!/usr/bin/env bash
# Every test, or only those of the presets named (win64, win32, native, fuzz):
# "scripts/test.sh win64 native" leaves out the 32-bit stage.
#   win64   the contract and end-to-end tests of the 64-bit build under Wine
#   win32   the checks of the shipped 32-bit binary, the release (reproducible builds and zips,
#           signing) and the 32-bit stage: the shipped launch.exe and the contract tests under
#           32-bit Wine, in pure 32-bit prefixes and in WOW64 ones
#   native  the unit tests on a simulated Windows, with sanitizers
#   fuzz    a fixed run of each fuzzer
#
# The presets run at once. The Wine tests mostly wait (the launcher's pauses and passes), each in
# a prefix of its own, so the tests of a Wine preset run side by side, starting as soon as it is
# built, while the next one builds. The unit tests and the fuzzers build and run at the lowest
# priority, where they take only the processor time the rest leaves. Each preset's output is kept
# and shown at the end, in the order named, with the time it took; the verdict is all of theirs.
set -uo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(win64 win32 native fuzz)
for preset in "${presets[@]}"; do
  case $preset in
  win64 | win32 | native | fuzz) ;;
  *) echo "unknown preset: $preset" >&2; exit 2 ;;
  esac
done
# Wine tests at a time in one preset: they mostly sleep.
wine_jobs=8

scripts/setup.sh || exit 1
export LAUNCH_SET_UP=1
# Every Python program of the run (the tests, their harness, the builds' steps) starts the
# interpreter that python3 names here, found once: a version manager's launcher in front of it
# (pyenv's shim, on this project's machines) costs about 0.4 s of processor time at each start,
# and the run starts Python well over a hundred times.
interpreter=$(python3 -c 'import sys; print(sys.executable)') || exit 1
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# And without its site module (-S): everything the project runs in Python needs the standard
# library only, and a site folder can hold start-up files that import packages at every start
# (this project's machines' import a certificate package: 0.07 s of processor time each).
mkdir "$logs/python"
printf '#!/bin/sh\nexec %q -S "$@"\n' "$interpreter" >"$logs/python/python3"
chmod +x "$logs/python/python3"
export PATH="$logs/python:$PATH"
started=$SECONDS

# The slip table measures what the tests notice (scripts/plant_slips.py); a change to the source
# that leaves a slip behind fails the run here, naming the slip, before anything builds.
echo "=== slip table"
slips=$(python3 scripts/plant_slips.py --check 2>&1)
slips_status=$?
echo "$slips"

# run_preset PRESET NICENESS [CTEST-OPTIONS...]: builds the preset and runs its tests; what they
# print goes to the preset's log. It marks the end of its build with a file of its own.
run_preset() {
  local preset=$1 niceness=$2 from=$SECONDS status
  shift 2
  {
    echo "=== build: $preset"
    nice -n "$niceness" scripts/build.sh "$preset"
    status=$?
    touch "$logs/$preset.built"
    if [ $status -eq 0 ]; then
      echo "=== tests: $preset"
      nice -n "$niceness" ctest --preset "$preset" "$@"
      status=$?
    fi
    echo $status >"$logs/$preset.status"
  } >"$logs/$preset.log" 2>&1
  echo "$preset: $((SECONDS - from)) s, ended $((SECONDS - started)) s after the start" \
    >"$logs/$preset.time"
}

for preset in "${presets[@]}"; do
  case $preset in
  native | fuzz) run_preset "$preset" 19 -j "$(nproc)" & ;;
  esac
done
# The 32-bit stage builds first: through an emulator its tests take longest, and the release's
# builds run beside them. The next Wine preset builds once this one is built.
for preset in win32 win64; do
  case " ${presets[*]} " in
  *" $preset "*)
    run_preset "$preset" 0 -j "$wine_jobs" &
    while [ ! -e "$logs/$preset.built" ]; do sleep 1; done
    ;;
  esac
done
wait

status=$slips_status
for preset in "${presets[@]}"; do
  cat "$logs/$preset.log"
  [ "$(cat "$logs/$preset.status" 2>/dev/null)" = 0 ] || status=1
done
# The times the Wine tests measured, each beside its bounds: ctest shows a test's output only when
# it fails, so a figure that moved would not be seen in a green run otherwise.
wine_logs=()
for preset in "${presets[@]}"; do
  case $preset in
  win64 | win32) wine_logs+=("build/$preset/Testing/Temporary/LastTest.log") ;;
  esac
done
if [ ${#wine_logs[@]} -gt 0 ]; then
  echo "=== figures of this run"
  python3 scripts/figures.py "${wine_logs[@]}"
fi
echo "=== times"
for preset in "${presets[@]}"; do cat "$logs/$preset.time"; done
echo "whole run: $((SECONDS - started)) s"
if [ $slips_status -ne 0 ]; then
  echo "FAILED: the slip table no longer fits the source:"
  echo "$slips"
fi
exit $status
