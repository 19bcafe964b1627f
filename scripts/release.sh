#!/usr/bin/env bash
# Builds the release for packagers: dist/launch-<version>-win32.zip with launch.exe,
# launchcheck.exe (its self-test and trace on the target machine), the packagers' guide
# (README.txt), the licence, the notices of the libraries linked into both
# (THIRD-PARTY-NOTICES.txt), their bill of materials (launch.cdx.json, CycloneDX) and SHA256SUMS;
# prints the SHA-256 of each program.
#
#   scripts/release.sh [--cert FILE --key FILE [--pass-file FILE] [--timestamp URL]]
#
# With a certificate and key (options, or the LAUNCH_SIGN_* variables that scripts/sign.sh
# describes) both programs are signed with Authenticode. Without them they stay unsigned, and the
# zip is the same byte for byte on every run and every machine: the programs are the reproducible
# builds of the win32 preset, and the zip's members have one time (the release's own date: the
# build's SOURCE_DATE_EPOCH, or the time of the last commit), order and attributes.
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
# Its own build folder, so that a release never disturbs the developer's build/win32. The
# preset's tests are left out: they build nothing of the two programs, and configuring them is
# most of the time a configure takes.
build=build/release
cmake --preset win32 -B "$build" -DLAUNCH_WINE32_TESTS=OFF >/dev/null
cmake --build "$build" --target launch launchcheck >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
date=$(sed -n 's/^LAUNCH_SOURCE_DATE:INTERNAL=//p' "$build/CMakeCache.txt")
# The commit the release is built from, marked when the work tree differs from it.
commit=$(git rev-parse HEAD 2>/dev/null || echo "not from a git checkout")
if git rev-parse HEAD >/dev/null 2>&1 && [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  commit="$commit with changes"
fi
name=launch-$version-win32
# The Debian release whose packages the build linked, as the bill of materials records it.
distribution=$(. /etc/os-release && echo "$ID-$VERSION_ID")

stage=$build/$name
rm -rf "$stage"
mkdir -p "$stage" dist
programs=(launch.exe launchcheck.exe)
for program in "${programs[@]}"; do
  if [ -n "${LAUNCH_SIGN_CERT:-}" ]; then
    scripts/sign.sh "$build/bin/$program" "$stage/$program"
    echo "$program signed with $LAUNCH_SIGN_CERT"
  else
    cp "$build/bin/$program" "$stage/$program"
    echo "$program unsigned (no certificate given)"
  fi
done
# Windows line ends in the text files, which Notepad on the Windows this is for shows as one long
# line otherwise; the sources keep Unix ones.
python3 scripts/crlf.py docs/packagers.txt "$stage/README.txt"
python3 scripts/crlf.py LICENSE "$stage/LICENSE.txt"
# The example wrapper for an installer that does not take the launcher's switches as silent, which
# the README tells how to build.
python3 scripts/crlf.py examples/setup_wrapper.c "$stage/setup-wrapper.c"
python3 scripts/notices.py "$version" "$build/notices.txt" \
  launch.exe "$build/bin/launch.components.json" \
  launchcheck.exe "$build/bin/launchcheck.components.json"
python3 scripts/crlf.py "$build/notices.txt" "$stage/THIRD-PARTY-NOTICES.txt"
python3 scripts/sbom.py "$version" "$date" "$commit" "$distribution" "$stage/launch.cdx.json" \
  "$stage/launch.exe" "$build/bin/launch.components.json" \
  "$stage/launchcheck.exe" "$build/bin/launchcheck.components.json"
members=("${programs[@]}" README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt launch.cdx.json
         setup-wrapper.c)
(cd "$stage" && sha256sum "${members[@]}" >SHA256SUMS)

python3 scripts/reproducible_zip.py "dist/$name.zip" "$date" "$stage" "${members[@]}" SHA256SUMS
echo "dist/$name.zip"
for program in "${programs[@]}"; do
  echo "SHA-256 of $program: $(sha256sum "$stage/$program" | cut -d' ' -f1)"
done
