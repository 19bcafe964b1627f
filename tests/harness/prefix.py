"""The Wine prefixes of the tests. Every test has a prefix of its own, so that the tests run side
by side (the marker's path is fixed, so two runs that write it need two prefixes); each is a copy
of one template, made once per test run.

  prefix.py template PREFIX KEEPALIVE [--no-debugger]
      makes the template: a new prefix set to Windows XP, with Wine's own fonts, the starter and
      the keep-alive program on drive C:, its server ended. --no-debugger names no debugger for
      crashed programs, so that one ends at once instead of waiting for a debugger (under an
      emulator that holds the run until its time limit).
  prefix.py copy TEMPLATE PREFIX [--no-keepalive] [NAME=VALUE ...]
      makes PREFIX a copy of the template and starts its keep-alive program with the given
      environment (a locale, say), unless told not to.
  prefix.py stop PREFIX
      ends the prefix's server and everything running in it, and only that.

The prefix is made by the loader that WINE_HELPER_LOADER names (the 64-bit one by default), with
WINEARCH as the environment sets it.

Wine shuts its service processes down whenever the last program of a prefix ends, and Debian's
Wine ends the server with them; the next program starts them all again, a second each time. The
keep-alive program (the demo installer, which sleeps when asked) is kept running so that this
does not happen between the runs of a test.
"""
import os
import shutil
import subprocess
import sys
from pathlib import Path

WINE_FONTS = Path("/usr/share/wine/fonts")
DEBUGGER_KEYS = [r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug",
                 r"HKLM\Software\Wow6432Node\Microsoft\Windows NT\CurrentVersion\AeDebug"]


def wineserver(prefix, option):
    subprocess.run(["/usr/lib/wine/wineserver", option],
                   env=dict(os.environ, WINEPREFIX=str(prefix)), timeout=60,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wait_for_server_end(prefix):
    wineserver(prefix, "-w")


def stop(prefix):
    if prefix.exists():
        wineserver(prefix, "-k")
        wait_for_server_end(prefix)


def make_template(w, keepalive, no_debugger):
    if not (WINE_FONTS / "marlett.ttf").exists():
        sys.exit("Wine's fonts are missing in %s (Debian's fonts-wine)" % WINE_FONTS)
    # No display is needed, and Wine must not offer add-on downloads.
    booted = w.run_without_starter(["wineboot", "-i"],
                                   w.wine_env(WINEDLLOVERRIDES="mscoree,mshtml="), timeout=600)
    if booted.status != 0:
        sys.exit("wineboot failed\n" + booted.describe())
    w.place(w.STARTER, w.DRIVE_C / "exec_raw.exe")
    (w.DRIVE_C / "keepalive").mkdir()
    w.place(keepalive, w.DRIVE_C / "keepalive" / "keepalive.exe")
    # The settings below are made with the keep-alive program running, once wineboot's server has
    # ended, like every other run.
    wait_for_server_end(w.PREFIX)
    w.start_keepalive()
    w.set_version("winxp")
    # Wine's own fonts (Marlett, which draws the caption buttons, and Tahoma, the dialog font)
    # are in Debian's fonts-wine, but Debian 12's Wine asks for their folder by a name it cannot
    # open ("Z:\usr\share\wine\../fonts"): without this, a box's close button shows Marlett's
    # letter "r" in another font instead of the cross. Named here, the folder is loaded.
    w.run_checked(["reg", "add", r"HKCU\Software\Wine\Fonts", "/v", "Path", "/d",
                   w.windows_path(WINE_FONTS), "/f"])
    if no_debugger:
        for key in DEBUGGER_KEYS:
            w.run_checked(["reg", "add", key, "/v", "Debugger", "/d", "no-debugger-here", "/f"])


def copy(w, template, prefix, keepalive, settings):
    # Hard links: a copy takes no time and no room. Wine writes nothing of a prefix in place (it
    # saves the registry to a new file and renames it), and the tests only add files, or replace
    # them (winerun.place).
    subprocess.run(["cp", "-al", str(template), str(prefix)], check=True)
    if keepalive:
        w.start_keepalive(w.wine_env(**settings))


def main():
    action, prefix = sys.argv[1], Path(sys.argv[2]).absolute()
    options = sys.argv[3:]
    if action == "stop":
        stop(prefix)
        return
    target = Path(options[0]).absolute() if action == "copy" else prefix
    stop(target)
    shutil.rmtree(target, ignore_errors=True)
    os.environ["WINEPREFIX"] = str(target)
    sys.path.insert(0, str(Path(__file__).resolve().parent))
    import winerun as w  # noqa: E402  (reads the prefix from the environment)

    if action == "template":
        make_template(w, options[0], "--no-debugger" in options[1:])
        stop(target)
        # What the runs above left would be shared by every copy.
        shutil.rmtree(w.DRIVE_C / "wine-runs")
        (w.DRIVE_C / "keepalive" / "setup-log.txt").unlink()
    elif action == "copy":
        settings = dict(option.split("=", 1) for option in options[1:] if "=" in option)
        copy(w, prefix, target, "--no-keepalive" not in options, settings)
    else:
        sys.exit(__doc__)
    print("prefix ready: %s" % target)


if __name__ == "__main__":
    main()
