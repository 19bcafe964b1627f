#!/usr/bin/env bash
# The 32-bit stage's prefixes. "create x86|wow64 PREFIX KEEPALIVE" makes one:
#   x86    a pure 32-bit prefix, made by the 32-bit loader with WINEARCH=win32: 32-bit Windows,
#          without WOW64;
#   wow64  a prefix made by the 64-bit loader, whose wineboot also sets up the 32-bit half, so
#          that 32-bit programs run under WOW64 as on 64-bit Windows.
# "stop PREFIX" ends the prefix's server. 32-bit programs must run already (i386_programs.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
action=$1

case $action in
create)
  kind=$2
  prefix=$3
  case $kind in
  x86)
    export WINEARCH=win32 WINE_HELPER_LOADER=/usr/lib/wine/wine
    debugger_key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
    ;;
  wow64)
    export WINE_HELPER_LOADER=/usr/lib/wine/wine64
    debugger_key='HKLM\Software\Wow6432Node\Microsoft\Windows NT\CurrentVersion\AeDebug'
    ;;
  *) echo "unknown prefix kind: $kind" >&2; exit 2 ;;
  esac
  "$here/../wine/wine_prefix.sh" create "$prefix" "$4"
  # A 32-bit program that crashes would start the debugger and, under emulation, hold the run
  # until its time limit. Naming no real debugger ends a crashed program at once, so that the
  # test fails then.
  WINEPREFIX=$prefix WINEDEBUG=-all timeout 60 "$WINE_HELPER_LOADER" reg add "$debugger_key" \
    /v Debugger /d no-debugger-here /f >/dev/null 2>&1
  ;;
stop)
  "$here/../wine/wine_prefix.sh" stop "$2"
  ;;
*)
  echo "usage: $0 create x86|wow64 PREFIX KEEPALIVE | stop PREFIX" >&2
  exit 2
  ;;
esac
