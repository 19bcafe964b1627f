#!/usr/bin/env bash
# Installs what building, the demo and the tests need on Debian 12: only what is missing.
#
# One package comes from Debian 12's backports suite: qemu-user 9 or later, which runs 32-bit
# Wine where the kernel does not run 32-bit programs itself. Debian 12's own qemu 7.2 spends
# about a minute in every 32-bit Wine process start. The suite is added from the archive address
# this machine's apt already uses for bookworm, and pinned so that nothing else comes from it.
# Where it cannot be reached, set-up says so and goes on: only the 32-bit stage needs it, and it
# fails with that reason.
set -euo pipefail
cd "$(dirname "$0")/.."

# The package names, the i386 architecture and the backports suite below are Debian 12's: say so
# first on any other system, rather than fail at the first package that has another name there.
system=$( (. /etc/os-release 2>/dev/null && echo "${ID:-unknown} ${VERSION_ID:-} ${PRETTY_NAME:-}") || echo "unknown")
if [ "${system%% *}" != debian ] || [ "$(echo "$system" | cut -d' ' -f2)" != 12 ]; then
  echo "scripts/setup.sh supports Debian 12 (bookworm), and this is ${system#* * }: build and" \
       "test on Debian 12, or in a Debian 12 container (docker run -it debian:12)" >&2
  exit 1
fi

# The test command runs set-up first and says so to what it starts, which finds nothing missing
# then: the release's script, which runs set-up too, runs four times in the release's test.
[ -z "${LAUNCH_SET_UP:-}" ] || exit 0

packages=(
  cmake ninja-build g++ python3
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools
  wine64 wine32:i386 fonts-wine locales
  nsis osslsigncode openssl python3-pefile
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  xvfb xdotool x11-apps imagemagick
)
qemu_minimum=9
# Debian numbers qemu's versions with the epoch 1.
qemu_minimum_version=1:$qemu_minimum~
backports=bookworm-backports
backports_source=/etc/apt/sources.list.d/launch-$backports.sources
backports_pin=/etc/apt/preferences.d/launch-$backports

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

installed_version() {
  dpkg-query -W -f='${Status} ${Version}' "$1" 2>/dev/null |
    sed -n 's/^install ok installed //p'
}

# An index that cannot be fetched must not stop the packages that can.
apt_update() {
  $sudo apt-get update -qq || echo "apt-get update could not fetch every index; going on" >&2
}

apt_install() {
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null
}

# Every installed package as name:architecture, read once: a query per package cost the test
# command, which runs set-up five times, about ten seconds of processor time.
installed=$(dpkg-query -W -f='${Status} ${Package}:${Architecture}\n' | sed -n 's/^install ok installed //p')
native=$(dpkg --print-architecture)
missing=()
for package in "${packages[@]}"; do
  case $package in
  *:*) grep -qxF -e "$package" <<<"$installed" || missing+=("$package") ;;
  *) grep -qxF -e "$package:$native" -e "$package:all" <<<"$installed" || missing+=("$package") ;;
  esac
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  # 32-bit Wine, which runs the shipped 32-bit launch.exe, comes from the i386 architecture.
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
  apt_update
  apt_install "${missing[@]}"
fi

qemu_recent() {
  local version
  version=$(installed_version qemu-user)
  [ -n "$version" ] && dpkg --compare-versions "$version" ge "$qemu_minimum_version"
}

add_backports() {
  local uri keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  uri=$(apt-get indextargets --format '$(RELEASE) $(REPO_URI)' 'Identifier: Packages' |
        awk '$1 == "bookworm" { print $2; exit }')
  if [ -z "$uri" ]; then
    echo "apt has no bookworm suite to take the archive address from" >&2
    return 1
  fi
  {
    echo "# Added by launch's scripts/setup.sh for qemu-user; pinned in $backports_pin."
    echo "Types: deb"
    echo "URIs: $uri"
    echo "Suites: $backports"
    echo "Components: main"
    [ ! -f "$keyring" ] || echo "Signed-By: $keyring"
  } | $sudo tee "$backports_source" >/dev/null
  # Only qemu-user may come from backports; every other package of the suite stays out.
  $sudo tee "$backports_pin" >/dev/null <<EOF
Package: qemu-user
Pin: release n=$backports
Pin-Priority: 500

Package: *
Pin: release n=$backports
Pin-Priority: -1
EOF
}

if ! qemu_recent; then
  echo "installing: qemu-user $qemu_minimum or later from $backports"
  if add_backports; then
    apt_update
    candidate=$(apt-cache policy qemu-user | sed -n 's/^ *Candidate: //p')
    if [ -n "$candidate" ] && dpkg --compare-versions "$candidate" ge "$qemu_minimum_version"; then
      apt_install qemu-user
    fi
  fi
  if ! qemu_recent; then
    echo "NOTE: qemu-user $qemu_minimum or later could not be installed from $backports" \
         "(is the suite reachable from this machine?). Only the 32-bit stage needs it, where" \
         "the kernel does not run 32-bit programs itself; that stage will fail." >&2
  fi
fi

# The release's bill of materials is validated with the CycloneDX project's own library, from the
# npm registry, at the versions tests/release/sbom_validator locks, installed once per machine
# (tests/release/CMakeLists.txt names the same folder).
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "installing: nodejs npm"
  apt_update
  apt_install nodejs npm
fi
validator_source=tests/release/sbom_validator
validator=$HOME/.cache/launch/sbom-validator
if [ ! -d "$validator/node_modules" ] ||
   ! cmp -s "$validator_source/package-lock.json" "$validator/package-lock.json"; then
  echo "installing: the CycloneDX validator from the npm registry"
  rm -rf "$validator"
  mkdir -p "$validator"
  cp "$validator_source/package.json" "$validator_source/package-lock.json" "$validator/"
  (cd "$validator" && npm ci --ignore-scripts --omit=optional --no-audit --no-fund --loglevel=error)
fi
cp "$validator_source/validate.js" "$validator/"

# The code page 932 runs need a Japanese locale for Wine.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf8$'; then
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen ||
    echo 'ja_JP.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi

# GoogleTest for the tests' Windows programs, built once for this machine in each width, both at
# once; a failure of either fails set-up once both have ended.
scripts/windows_gtest.sh make i686 &
gtest_i686=$!
gtest_status=0
scripts/windows_gtest.sh make x86_64 || gtest_status=$?
wait $gtest_i686 || gtest_status=$?
[ $gtest_status -eq 0 ] || exit $gtest_status

# The pristine Wine prefixes that the tests' templates copy, made once per Wine installation
# (tests/harness/prefix.py): a 64-bit one, and a pure 32-bit one, made by the 32-bit loader. Both
# are made while 32-bit programs run, through qemu where the kernel does not run them itself:
# wineboot makes the 64-bit one's 32-bit half, where the WOW64 prefixes run the shipped launcher,
# with 32-bit programs. One that cannot be made is left to the templates, which try again and
# fail with the reason.
pristine() { python3 tests/harness/prefix.py pristine "$@"; }
pure_32_bit() { WINEARCH=win32 WINE_HELPER_LOADER=/usr/lib/wine/wine pristine "$@"; }
if ! pristine --kept || ! pure_32_bit --kept; then
  i386_state=$(mktemp)
  tests/wine32/i386_programs.sh enable "$i386_state" ||
    echo "NOTE: 32-bit programs do not run: the pristine Wine prefixes are made without them" >&2
  pristine || echo "NOTE: the 64-bit pristine Wine prefix could not be made" >&2
  pure_32_bit || echo "NOTE: the pure 32-bit pristine Wine prefix could not be made" >&2
  tests/wine32/i386_programs.sh disable "$i386_state"
  rm -f "$i386_state"
fi
