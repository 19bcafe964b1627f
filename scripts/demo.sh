#!/usr/bin/env bash
# The launcher's job end to end under Wine: launch.exe beside a real installer on Windows XP, run
# with -s. The demo installer, built with NSIS, installs a small application under Program Files
# with an uninstall entry, writes its log to c:\csb.log and hands its last step to a helper ending
# in .tmp that finishes 3 s later. The launcher waits for that helper, then marks the log; its
# debug output tells each step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh win64 >/dev/null

bin=$PWD/build/win64/bin
prefix=$PWD/build/demo/wineprefix
export WINEPREFIX=$prefix WINEDEBUG=-all EXEC_RAW=$bin/exec_raw.exe SET_VALUE=$bin/set_value.exe
echo "making a Wine prefix set to Windows XP in $prefix"
python3 tests/harness/prefix.py template "$prefix.template" "$bin/Setup.exe" >/dev/null
python3 tests/harness/prefix.py copy "$prefix.template" "$prefix" >/dev/null
trap 'python3 tests/harness/prefix.py stop "$prefix"' EXIT

drive_c=$prefix/drive_c
folder=$drive_c/demo
mkdir -p "$folder"
rm -f "$folder"/* "$drive_c/csb.log"
cp "$bin/launch.exe" "$bin/nsis/Setup.exe" "$folder/"

echo 'running: C:\demo\launch.exe -s'
start=$(date +%s.%N)
set +e
# Wine's debugstr channel shows what the launcher hands to the debug output.
# It starts without address-space randomization, which now and then makes a Wine process fail to
# start (tests/harness/wine.py says more).
WINEDEBUG=-all,+debugstr timeout 300 setarch -R /usr/lib/wine/wine64 'C:\demo\launch.exe' -s \
  2>"$prefix/debug-output.txt"
code=$?
set -e
end=$(date +%s.%N)

echo
echo "exit code: $code"
helper_done=$(find "$drive_c/users" -path '*/Temp/helper-done.txt' | head -n 1)
python3 - "$start" "$end" "$helper_done" "$drive_c/csb.log" <<'PY'
import os, sys
start, end, helper_done, log = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3], sys.argv[4]
print("the run took %.1f s" % (end - start))
if helper_done:
    print("the installer's helper finished its last step %.1f s after the start"
          % (os.stat(helper_done).st_mtime - start))
print("the marker was written %.1f s after the start" % (os.stat(log).st_mtime - start))
PY
echo
echo "the launcher's debug output:"
sed -n 's/.*:debugstr:OutputDebugStringA "\(launch: .*\)\\n"$/  \1/p' "$prefix/debug-output.txt" |
  sed 's/\\"/"/g; s/\\\\/\\/g'
echo
echo 'installed in C:\Program Files\Launch Demo App:'
ls -l "$drive_c/Program Files/Launch Demo App" | tail -n +2
echo
echo 'its uninstall entry:'
setarch -R /usr/lib/wine/wine64 reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\LaunchDemoApp' |
  tr -d '\r' | sed -n 's/^ \{4\}/  /p'
echo
echo 'the head of c:\csb.log: the marker in hex, then the installer'"'"'s log from byte 10 on:'
od -An -tx1 -N10 "$drive_c/csb.log"
tail -c +11 "$drive_c/csb.log" | tr -d '\r' | head -n 5
