#!/usr/bin/env python3
"""Figures of the 64-bit launch.exe under Wine, printed, never judged.

  scripts/measure.py wait     one run against a demo install chain of about 30 s: the CPU
                              seconds the launcher used and its peak memory, next to a run that
                              starts nothing (start-up and the final pause only)
  scripts/measure.py latency  ten runs against a chain whose helper lives 4 s: the time from the
                              end of the helper to the marker, median and spread

Run scripts/build.sh win64 first. The prefix lives in build/perf/wineprefix.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BIN = ROOT / "build/win64/bin"
PREFIX = ROOT / "build/perf/wineprefix"
WINE = "/usr/lib/wine/wine64"
DRIVE_C = PREFIX / "drive_c"
ENV = dict(os.environ, WINEPREFIX=str(PREFIX), WINEDEBUG="-all")


def run_measured(args):
    """Runs a command and returns (wall s, user+system CPU s, peak resident KiB) of it."""
    started = time.monotonic()
    process = subprocess.Popen(args, env=ENV, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - started
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("launch.exe ended with %d" % os.waitstatus_to_exitcode(status))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def set_version(version):
    subprocess.run([WINE, "reg", "add", r"HKCU\Software\Wine", "/v", "Version", "/d", version,
                    "/f"], env=ENV, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def stage(chain_ms):
    folder = DRIVE_C / "perf"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir()
    shutil.copy(BIN / "launch.exe", folder)
    shutil.copy(BIN / "Setup.exe", folder)
    if chain_ms:
        (folder / "chain.txt").write_text(str(chain_ms))
    marker = DRIVE_C / "csb.log"
    if marker.exists():
        marker.unlink()
    return folder


def measure_wait():
    set_version("win7")
    stage(None)
    base_wall, base_cpu, base_rss = run_measured([WINE, r"C:\perf\launch.exe", "-s"])
    set_version("winxp")
    stage(30000)
    wall, cpu, rss = run_measured([WINE, r"C:\perf\launch.exe", "-s"])
    print("launch.exe under Wine, winxp, demo chain with a 30 s helper:")
    print("  wall %.1f s, CPU %.2f s, peak resident %d KiB" % (wall, cpu, rss))
    print("the same start-up and final pause without a launch (win7):")
    print("  wall %.1f s, CPU %.2f s, peak resident %d KiB" % (base_wall, base_cpu, base_rss))
    print("CPU used by the wait itself: %.2f s over %.0f s (%.2f %%)"
          % (cpu - base_cpu, wall - base_wall, 100 * (cpu - base_cpu) / (wall - base_wall)))


def measure_latency(runs=10):
    set_version("winxp")
    delays = []
    for _ in range(runs):
        folder = stage(4000)
        run_measured([WINE, r"C:\perf\launch.exe", "-s"])
        helper_end = (folder / "helper-done.txt").stat().st_mtime
        marker = (DRIVE_C / "csb.log").stat().st_mtime
        delays.append(marker - helper_end)
    print("end of the last installer process to the marker, %d runs (s):" % runs)
    print("  " + " ".join("%.2f" % delay for delay in delays))
    print("  median %.2f, min %.2f, max %.2f, spread %.2f"
          % (statistics.median(delays), min(delays), max(delays), max(delays) - min(delays)))


def main():
    what = sys.argv[1] if len(sys.argv) > 1 else "wait"
    subprocess.run([ROOT / "tests/wine/wine_prefix.sh", "create", PREFIX, BIN / "Setup.exe"],
                   check=True, stdout=subprocess.DEVNULL)
    try:
        {"wait": measure_wait, "latency": measure_latency}[what]()
    finally:
        subprocess.run([ROOT / "tests/wine/wine_prefix.sh", "stop", PREFIX])


if __name__ == "__main__":
    main()
