#!/usr/bin/env bash
# Configures and builds the given presets (native, fuzz, win32, win64); all of them without
# arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(native fuzz win32 win64)
for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
