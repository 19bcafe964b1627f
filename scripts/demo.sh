#!/usr/bin/env bash
# The launcher's job end to end under Wine: launch.exe beside the demo Setup.exe on Windows XP,
# run with -s. The demo installer hands over to a helper ending in .tmp that lives 3 s longer,
# and the launcher waits for it before it writes the marker.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh win64 >/dev/null

bin=$PWD/build/win64/bin
prefix=$PWD/build/demo/wineprefix
export WINEPREFIX=$prefix WINEDEBUG=-all
echo "making a Wine prefix set to Windows XP in $prefix"
tests/wine/wine_prefix.sh create "$prefix" "$bin/Setup.exe" >/dev/null
trap 'tests/wine/wine_prefix.sh stop "$prefix"' EXIT

folder=$prefix/drive_c/demo
mkdir -p "$folder"
rm -f "$folder"/* "$prefix/drive_c/csb.log"
cp "$bin/launch.exe" "$bin/Setup.exe" "$folder/"
echo 3000 > "$folder/chain.txt"

echo 'running: C:\demo\launch.exe -s'
start=$(date +%s.%N)
set +e
timeout 120 /usr/lib/wine/wine64 'C:\demo\launch.exe' -s
code=$?
set -e
end=$(date +%s.%N)

echo
echo "exit code: $code"
python3 -c "print('the run took %.1f s' % ($end - $start))"
echo "command lines the installer chain received:"
sed -n 's/^command line: /  /p' "$folder/setup-log.txt"
echo 'marker bytes at the start of c:\csb.log:'
od -An -tx1 -N10 "$prefix/drive_c/csb.log"
