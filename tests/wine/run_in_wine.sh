#!/usr/bin/env bash
# Runs a Windows program under Wine (through WINE_LOADER when set, the 64-bit loader otherwise)
# and passes on its output and exit code. The output goes through a file: a Wine server or service
# process started along the way may outlive the program, and it must not keep the test runner's
# pipe open.
set -uo pipefail
output=$(mktemp)
trap 'rm -f "$output"' EXIT
"${WINE_LOADER:-/usr/lib/wine/wine64}" "$@" >"$output" 2>&1 </dev/null
code=$?
cat "$output"
exit $code
