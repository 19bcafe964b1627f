#!/usr/bin/env bash
# Lets this machine run 32-bit x86 Linux programs, which 32-bit Wine is, for as long as the 32-bit
# stage runs: "enable STATE" and, afterwards, "disable STATE". "runs" only tells whether they run
# now (exit code 0) or not (1).
#
# Most x86_64 kernels run them directly, and then nothing is changed. A kernel built without
# 32-bit emulation refuses them; enable then registers a binfmt_misc handler that hands them to
# qemu-i386 (mounting binfmt_misc first if it is not), and writes what it did to STATE, so that
# disable removes exactly that and nothing that was there before. LAUNCH_I386_QEMU=1 registers
# the handler even where the kernel runs them, to try the stage as such a machine runs it: the
# handler is asked before the kernel's own loader.
#
# The handler needs qemu-user 9 or later (scripts/setup.sh installs it from bookworm-backports):
# Debian 12's own qemu 7.2 spends about a minute of CPU in every 32-bit Wine process start.
set -euo pipefail
action=$1
state=${2:-}
handler=launch-i386
binfmt=/proc/sys/fs/binfmt_misc
qemu=/usr/bin/qemu-i386
qemu_minimum=9
# The i386 ELF executable header, as qemu's own binfmt configuration matches it.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
# A small 32-bit program that Wine's 32-bit half installs: it prints its version and ends.
probe=/usr/lib/wine/wineserver32

runs_32_bit() { "$probe" --version >/dev/null 2>&1; }

# The major version of the qemu the handler would use, or nothing when there is none.
qemu_major() {
  [ -x "$qemu" ] || return 0
  "$qemu" --version | sed -n 's/^qemu-i386 version \([0-9]*\)\..*/\1/p'
}

case $action in
enable)
  # A stage that was stopped before its end (a killed ctest) left its STATE: undo what it did
  # first, or its handler would stay and be taken for one that was there before.
  "$0" disable "$state"
  : >"$state"
  if [ "${LAUNCH_I386_QEMU:-0}" != 1 ] && runs_32_bit; then
    echo "32-bit programs run on this machine as they are"
    exit 0
  fi
  reason="this kernel does not run 32-bit programs"
  [ "${LAUNCH_I386_QEMU:-0}" != 1 ] || reason="LAUNCH_I386_QEMU=1 asks for qemu"
  major=$(qemu_major)
  if [ -z "$major" ] || [ "$major" -lt "$qemu_minimum" ]; then
    echo "$reason, and $qemu ${major:+(version $major) }is not" \
         "qemu-user $qemu_minimum or later, which runs 32-bit Wine in reasonable time:" \
         "scripts/setup.sh installs it from bookworm-backports; see what it printed" >&2
    exit 1
  fi
  if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt"
    echo mounted >>"$state"
  fi
  if [ ! -e "$binfmt/$handler" ]; then
    printf ':%s:M::%s:%s:%s:F' "$handler" "$magic" "$mask" "$qemu" >"$binfmt/register"
    echo registered >>"$state"
  fi
  if ! runs_32_bit; then
    echo "32-bit programs still do not run, even through $qemu" >&2
    "$0" disable "$state"
    exit 1
  fi
  echo "32-bit programs run through $qemu (version $major)"
  ;;
runs)
  runs_32_bit || exit 1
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
  echo "usage: $0 enable|disable STATE, or $0 runs" >&2
  exit 2
  ;;
esac
