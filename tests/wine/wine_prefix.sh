#!/usr/bin/env bash
# The Wine prefix the Windows tests share: "create PREFIX SLEEPER" makes a new one set to Windows
# XP, "stop PREFIX" ends its server (and only its own). The prefix is made by the 64-bit loader,
# or by WINE_HELPER_LOADER where that names another (with WINEARCH as the environment sets it).
#
# Wine shuts its own service processes down whenever the last program of a prefix ends, and
# starts them again with the next one, a second each time. SLEEPER (the demo installer, which
# sleeps when asked) is kept running as "keepalive.exe" so that the many short runs of the tests
# skip that.
set -euo pipefail
action=$1
prefix=$2
wine=${WINE_HELPER_LOADER:-/usr/lib/wine/wine64}
wine_fonts=/usr/share/wine/fonts
export WINEPREFIX=$prefix WINEDEBUG=-all

case $action in
create)
  if [ -d "$prefix" ]; then /usr/lib/wine/wineserver -k 2>/dev/null || true; fi
  rm -rf "$prefix"
  mkdir -p "$prefix"
  # No display is needed, and Wine must not offer add-on downloads.
  WINEDLLOVERRIDES="mscoree,mshtml=" timeout 600 "$wine" wineboot -i >/dev/null 2>&1
  timeout 60 "$wine" reg add 'HKCU\Software\Wine' /v Version /d winxp /f >/dev/null 2>&1
  # Wine's own fonts (Marlett, which draws the caption buttons, and Tahoma, the dialog font)
  # are in Debian's fonts-wine, but Debian 12's Wine asks for their folder by a name it cannot
  # open ("Z:\usr\share\wine\../fonts"): without this, a box's close button shows Marlett's
  # letter "r" in another font instead of the cross. Named here, the folder is loaded.
  if [ ! -f "$wine_fonts/marlett.ttf" ]; then
    echo "Wine's fonts are missing in $wine_fonts (Debian's fonts-wine)" >&2
    exit 1
  fi
  timeout 60 "$wine" reg add 'HKCU\Software\Wine\Fonts' /v Path \
    /d "Z:${wine_fonts//\//\\}" /f >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
  cp "$3" "$prefix/drive_c/keepalive.exe"
  setsid "$wine" 'C:\keepalive.exe' --sleep 3600000 </dev/null >/dev/null 2>&1 &
  echo "prefix ready: $prefix"
  ;;
stop)
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  ;;
*)
  echo "usage: $0 create|stop PREFIX" >&2
  exit 2
  ;;
esac
