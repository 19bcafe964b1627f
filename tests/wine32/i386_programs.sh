#!/usr/bin/env bash
# Lets this machine run 32-bit x86 Linux programs, which 32-bit Wine is, for as long as the 32-bit
# stage runs: "enable STATE" and, afterwards, "disable STATE".
#
# Most x86_64 kernels run them directly, and then nothing is changed. A kernel built without
# 32-bit emulation refuses them; enable then registers a binfmt_misc handler that hands them to
# qemu-i386-static (mounting binfmt_misc first if it is not), and writes what it did to STATE, so
# that disable removes exactly that and nothing that was there before.
set -euo pipefail
action=$1
state=$2
handler=launch-i386
binfmt=/proc/sys/fs/binfmt_misc
# The i386 ELF executable header, as qemu's own binfmt configuration matches it.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
# A small 32-bit program that Wine's 32-bit half installs: it prints its version and ends.
probe=/usr/lib/wine/wineserver32

runs_32_bit() { "$probe" --version >/dev/null 2>&1; }

case $action in
enable)
  : >"$state"
  if runs_32_bit; then
    echo "32-bit programs run on this machine as they are"
    exit 0
  fi
  if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt"
    echo mounted >>"$state"
  fi
  if [ ! -e "$binfmt/$handler" ]; then
    printf ':%s:M::%s:%s:/usr/bin/qemu-i386-static:F' "$handler" "$magic" "$mask" >"$binfmt/register"
    echo registered >>"$state"
  fi
  if ! runs_32_bit; then
    echo "32-bit programs still do not run, even through qemu-i386-static" >&2
    "$0" disable "$state"
    exit 1
  fi
  echo "32-bit programs run through qemu-i386-static"
  ;;
disable)
  [ -f "$state" ] || exit 0
  if grep -qx registered "$state" && [ -e "$binfmt/$handler" ]; then
    echo -1 >"$binfmt/$handler"
  fi
  if grep -qx mounted "$state"; then
    umount "$binfmt"
  fi
  rm -f "$state"
  ;;
*)
  echo "usage: $0 enable|disable STATE" >&2
  exit 2
  ;;
esac
