#!/usr/bin/env bash
# Builds the release for packagers: dist/launch-<version>-win32.zip with launch.exe, the
# packagers' guide (README.txt), the licence and SHA256SUMS; prints the SHA-256 of launch.exe.
#
#   scripts/release.sh [--cert FILE --key FILE [--pass-file FILE] [--timestamp URL]]
#
# With a certificate and key (options, or the LAUNCH_SIGN_* variables that scripts/sign.sh
# describes) launch.exe is signed with Authenticode. Without them it stays unsigned, and the zip
# is the same byte for byte on every run and every machine: launch.exe is the reproducible build
# of the win32 preset, and the zip's members have fixed times (SOURCE_DATE_EPOCH when it is set),
# order and attributes.
set -euo pipefail
cd "$(dirname "$0")/.."

while [ $# -gt 0 ]; do
  case $1 in
  --cert) export LAUNCH_SIGN_CERT=$2; shift 2 ;;
  --key) export LAUNCH_SIGN_KEY=$2; shift 2 ;;
  --pass-file) export LAUNCH_SIGN_PASS_FILE=$2; shift 2 ;;
  --timestamp) export LAUNCH_SIGN_TIMESTAMP=$2; shift 2 ;;
  *) echo "usage: $0 [--cert FILE --key FILE [--pass-file FILE] [--timestamp URL]]" >&2; exit 2 ;;
  esac
done
if [ -n "${LAUNCH_SIGN_CERT:-}${LAUNCH_SIGN_KEY:-}" ] &&
   [ -z "${LAUNCH_SIGN_CERT:-}" -o -z "${LAUNCH_SIGN_KEY:-}" ]; then
  echo "signing needs both a certificate and its key" >&2
  exit 2
fi

scripts/setup.sh
# Its own build folder, so that a release never disturbs the developer's build/win32.
build=build/release
cmake --preset win32 -B "$build" >/dev/null
cmake --build "$build" --target launch >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=launch-$version-win32

stage=$build/$name
rm -rf "$stage"
mkdir -p "$stage" dist
if [ -n "${LAUNCH_SIGN_CERT:-}" ]; then
  scripts/sign.sh "$build/bin/launch.exe" "$stage/launch.exe"
  echo "launch.exe signed with $LAUNCH_SIGN_CERT"
else
  cp "$build/bin/launch.exe" "$stage/launch.exe"
  echo "launch.exe unsigned (no certificate given)"
fi
# Windows line ends in the text files, which Notepad on the Windows this is for shows as one long
# line otherwise; the sources keep Unix ones.
python3 scripts/crlf.py docs/packagers.txt "$stage/README.txt"
python3 scripts/crlf.py LICENSE "$stage/LICENSE.txt"
(cd "$stage" && sha256sum launch.exe README.txt LICENSE.txt >SHA256SUMS)

python3 scripts/reproducible_zip.py "dist/$name.zip" "$stage" launch.exe README.txt LICENSE.txt SHA256SUMS
echo "dist/$name.zip"
echo "SHA-256 of launch.exe: $(sha256sum "$stage/launch.exe" | cut -d' ' -f1)"
