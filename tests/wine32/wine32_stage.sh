#!/usr/bin/env bash
# Brackets the 32-bit stage. "start PREFIX STATE KEEPALIVE" lets the machine run 32-bit programs
# and makes the stage's prefix with the 64-bit loader, whose wineboot also sets up the prefix's
# 32-bit half; "stop PREFIX STATE" ends the prefix's server and undoes what start changed on the
# machine. A start that fails undoes it at once.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
action=$1
prefix=$2
state=$3

case $action in
start)
  "$here/i386_programs.sh" enable "$state"
  trap '"$here/i386_programs.sh" disable "$state"' ERR
  "$here/../wine/wine_prefix.sh" create "$prefix" "$4"
  # A 32-bit program that crashes starts the debugger, itself a 32-bit program that under qemu
  # holds the run until its time limit. Naming no real debugger ends a crashed program at once,
  # so that the test fails then.
  WINEPREFIX=$prefix WINEDEBUG=-all timeout 60 /usr/lib/wine/wine64 reg add \
    'HKLM\Software\Wow6432Node\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /d no-debugger-here /f >/dev/null 2>&1
  ;;
stop)
  status=0
  "$here/../wine/wine_prefix.sh" stop "$prefix" || status=1
  "$here/i386_programs.sh" disable "$state" || status=1
  exit $status
  ;;
*)
  echo "usage: $0 start PREFIX STATE KEEPALIVE | stop PREFIX STATE" >&2
  exit 2
  ;;
esac
