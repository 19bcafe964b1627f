#!/usr/bin/env python3
"""Figures of the 64-bit launch.exe under Wine, printed, never judged.

  scripts/measure.py wait     one run against a demo install chain of about 30 s: the CPU
                              seconds the launcher used and its peak memory, next to a run that
                              starts nothing (start-up and the final pause only)
  scripts/measure.py latency  ten runs against a chain whose helper lives 4 s: the time from the
                              end of the helper to the marker, median and spread
  scripts/measure.py compare OTHER.exe
                              the CPU seconds of launch.exe against a chain whose helper lives
                              10 s, next to another build of it (an earlier version, say), five
                              runs of each taken in turns

Run scripts/build.sh win64 first. The prefix lives in build/perf/wineprefix.
"""
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BIN = ROOT / "build/win64/bin"
PREFIX = ROOT / "build/perf/wineprefix"
os.environ.update(WINEPREFIX=str(PREFIX), WINEDEBUG="-all", LAUNCH_EXE=str(BIN / "launch.exe"),
                  SETUP_EXE=str(BIN / "Setup.exe"), EXEC_RAW=str(BIN / "exec_raw.exe"))
sys.path.insert(0, str(ROOT / "tests/harness"))
import demo_installer  # noqa: E402
import launcher  # noqa: E402
import prefix  # noqa: E402
import wine  # noqa: E402


def run_measured(args):
    """Runs a command and returns (wall s, user+system CPU s, peak resident KiB) of it."""
    started = time.monotonic()
    # The launcher is run by the loader itself, not through the tests' starter: its resource
    # usage is then the loader process's own.
    process = subprocess.Popen([*wine.LOADER, *args], env=wine.wine_env(), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - started
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("launch.exe ended with %d" % os.waitstatus_to_exitcode(status))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def stage(chain_ms):
    launcher.remove_marker()
    return launcher.stage("perf", chain_ms=chain_ms)


def measure_wait():
    prefix.set_version("win7")
    stage(None)
    base_wall, base_cpu, base_rss = run_measured([r"C:\perf\launch.exe", "-s"])
    prefix.set_version("winxp")
    stage(30000)
    wall, cpu, rss = run_measured([r"C:\perf\launch.exe", "-s"])
    print("launch.exe under Wine, winxp, demo chain with a 30 s helper:")
    print("  wall %.1f s, CPU %.2f s, peak resident %d KiB" % (wall, cpu, rss))
    print("the same start-up and final pause without a launch (win7):")
    print("  wall %.1f s, CPU %.2f s, peak resident %d KiB" % (base_wall, base_cpu, base_rss))
    print("CPU used by the wait itself: %.2f s over %.0f s (%.2f %%)"
          % (cpu - base_cpu, wall - base_wall, 100 * (cpu - base_cpu) / (wall - base_wall)))


def measure_latency(runs=10):
    prefix.set_version("winxp")
    delays = []
    for _ in range(runs):
        folder = stage(4000)
        run_measured([r"C:\perf\launch.exe", "-s"])
        helper_end = demo_installer.helper_done_ns(folder) / 1e9
        marker = launcher.marker_file().stat().st_mtime
        delays.append(marker - helper_end)
    print("end of the last installer process to the marker, %d runs (s):" % runs)
    print("  " + " ".join("%.2f" % delay for delay in delays))
    print("  median %.2f, min %.2f, max %.2f, spread %.2f"
          % (statistics.median(delays), min(delays), max(delays), max(delays) - min(delays)))


def measure_compare(other, runs=5):
    prefix.set_version("winxp")
    builds = {"this build": BIN / "launch.exe", "other build": Path(other)}
    cpu = {name: [] for name in builds}
    for _ in range(runs):
        for name, program in builds.items():
            folder = stage(10000)
            wine.place(program, folder / "launch.exe")
            cpu[name].append(run_measured([r"C:\perf\launch.exe", "-s"])[1])
    print("CPU (user + system) of launch.exe against a 10 s chain on winxp, %d runs each (s):"
          % runs)
    for name, figures in cpu.items():
        print("  %-11s %s  median %.3f" % (name, " ".join("%.3f" % f for f in figures),
                                          statistics.median(figures)))


def main():
    what = sys.argv[1] if len(sys.argv) > 1 else "wait"
    prefix_script = [sys.executable, ROOT / "tests/harness/prefix.py"]
    template = PREFIX.with_name("template")
    subprocess.run([*prefix_script, "template", template, BIN / "Setup.exe"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run([*prefix_script, "copy", template, PREFIX], check=True,
                   stdout=subprocess.DEVNULL)
    try:
        if what == "compare":
            measure_compare(sys.argv[2])
        else:
            {"wait": measure_wait, "latency": measure_latency}[what]()
    finally:
        subprocess.run([*prefix_script, "stop", PREFIX])


if __name__ == "__main__":
    main()
