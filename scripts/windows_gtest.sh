#!/usr/bin/env bash
# GoogleTest built for Windows, for the tests' Windows programs (the contract tests): built once per
# machine and width into this machine's cache folder, as Debian's libgtest-dev ships it built for
# Linux, and linked by every Windows build that finds it (tests/gtest_port/gtest.cmake); a build
# that does not find it builds its own copy, the same. Each Windows build spent about 12 s of
# processor time (64-bit) or 8 s (32-bit) on it.
#   windows_gtest.sh folder ARCH   prints the folder that holds libgtest.a for ARCH (i686, x86_64)
#   windows_gtest.sh make ARCH     builds it there, unless it is there already
# The folder is named by everything the library is made from: the packages of the compiler, its
# Windows headers and libraries, GoogleTest and CMake, and the files of this project that say how
# it is built. A change to any of them names another folder, which set-up fills.
set -euo pipefail
cd "$(dirname "$0")/.."
action=$1 arch=$2
case $arch in
i686) preset=win32 package=i686 ;;
x86_64) preset=win64 package=x86-64 ;;
*) echo "unknown Windows width: $arch" >&2; exit 2 ;;
esac

folder() {
  local made_from
  made_from=$({
    dpkg-query -W googletest cmake "g++-mingw-w64-$package-win32" "gcc-mingw-w64-$package-win32" \
      "mingw-w64-$package-dev" "binutils-mingw-w64-$package" 2>&1 || true
    cat CMakeLists.txt CMakePresets.json "cmake/mingw-$arch.cmake" tests/gtest_port/gtest.cmake \
      tests/gtest_port/gtest/internal/custom/gtest-port.h
  } | sha256sum | cut -c1-16)
  echo "$HOME/.cache/launch/gtest/$arch-$made_from"
}

case $action in
folder) folder ;;
make)
  kept=$(folder)
  [ ! -e "$kept/libgtest.a" ] || exit 0
  echo "building: GoogleTest for $arch Windows, once for this machine"
  # The project's own configuration of the preset, without the kept copy, so that the library is
  # the one the build would make itself.
  build=$(mktemp -d)
  trap 'rm -rf "$build"' EXIT
  cmake --preset "$preset" -B "$build" -DLAUNCH_GTEST_KEPT=OFF >/dev/null
  cmake --build "$build" --target gtest >/dev/null
  # Whole or not at all, also when another checkout makes the same one at once.
  mkdir -p "$kept"
  cp "$build/lib/libgtest.a" "$kept/libgtest.a.$$"
  mv "$kept/libgtest.a.$$" "$kept/libgtest.a"
  # The three made last of this width stay (checkouts of other commits may name them); older ones
  # go.
  ls -dt "${kept%-*}"-* | tail -n +4 | xargs -r rm -rf
  ;;
*) echo "usage: $0 folder|make i686|x86_64" >&2; exit 2 ;;
esac
