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
  scripts/measure.py watch    what launchcheck's trace, with its watch of the chain, costs the
                              launcher: five pairs of runs in turns, the launcher alone and under
                              the trace, each the marker's delay after the helper's end and the
                              launcher's CPU; then the trace's own CPU over a 60 s chain
  scripts/measure.py window   the trace's own CPU while a window of the chain is there: an
                              installer whose wizard waits hidden for 30 s (its texts and buttons
                              read, the chain's processor time counted at every look), on a
                              virtual display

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
CLOCK_TICK_S = 1 / os.sysconf("SC_CLK_TCK")
os.environ.update(WINEPREFIX=str(PREFIX), WINEDEBUG="-all", LAUNCH_EXE=str(BIN / "launch.exe"),
                  SETUP_EXE=str(BIN / "Setup.exe"), EXEC_RAW=str(BIN / "exec_raw.exe"),
                  SET_VALUE=str(BIN / "set_value.exe"))
sys.path.insert(0, str(ROOT / "tests/harness"))
import demo_installer  # noqa: E402
import evidence  # noqa: E402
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


def cpu_seconds(program):
    """The user and system CPU seconds used so far by the prefix's processes whose command line
    begins with program (the trace's own names the launcher later in its line)."""
    seconds = 0.0
    for pid, command in evidence.prefix_processes():
        if command.startswith(program):
            try:
                fields = Path("/proc/%d/stat" % pid).read_text().rsplit(")", 1)[1].split()
            except OSError:
                continue
            seconds += (int(fields[11]) + int(fields[12])) * CLOCK_TICK_S
    return seconds


def run_watching(args, programs, env=None):
    """Runs a command, and returns the most CPU seconds each of programs was seen to use (read
    every 20 ms until the command ends: what a process uses in its last 20 ms is not seen)."""
    process = subprocess.Popen([*wine.LOADER, *args], env=env or wine.wine_env(),
                               stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    used = {program: 0.0 for program in programs}
    while process.poll() is None:
        for program in programs:
            used[program] = max(used[program], cpu_seconds(program))
        time.sleep(0.02)
    if process.returncode != 0:
        sys.exit("%s ended with %d" % (args[0], process.returncode))
    return used


def measure_watch(pairs=5):
    prefix.set_version("winxp")
    wine.place(BIN / "launchcheck.exe", stage(None) / "launchcheck.exe")
    rows = []
    for _ in range(pairs):
        row = []
        for command in ([r"C:\perf\launch.exe", "-s"],
                        [r"C:\perf\launchcheck.exe", "trace", "--", r"C:\perf\launch.exe", "-s"]):
            folder = stage(2500)
            wine.place(BIN / "launchcheck.exe", folder / "launchcheck.exe")
            used = run_watching(command, [r"C:\perf\launch.exe -s"])
            delay = (launcher.marker_file().stat().st_mtime_ns -
                     demo_installer.helper_done_ns(folder)) / 1e9
            row.append((delay, used[r"C:\perf\launch.exe -s"]))
        rows.append(row)
    print("the launcher alone, then under the trace and its watch, %d pairs in turns, winxp, a "
          "2.5 s helper: (marker's delay after the helper's end s, launcher's CPU s)" % pairs)
    for number, (alone, traced) in enumerate(rows, 1):
        print("  %d  alone %.2f s, %.2f s   traced %.2f s, %.2f s" % (number, *alone, *traced))
    for index, name in ((0, "alone"), (1, "traced")):
        print("  median %-6s delay %.2f s, CPU %.2f s" % (
            name, statistics.median(row[index][0] for row in rows),
            statistics.median(row[index][1] for row in rows)))
    folder = stage(60000)
    wine.place(BIN / "launchcheck.exe", folder / "launchcheck.exe")
    started = time.monotonic()
    trace, launch = r"C:\perf\launchcheck.exe trace", r"C:\perf\launch.exe -s"
    used = run_watching([r"C:\perf\launchcheck.exe", "trace", "--", r"C:\perf\launch.exe", "-s"],
                        [trace, launch])
    wall = time.monotonic() - started
    print("the trace over a chain whose helper lives 60 s: %.1f s; launchcheck's CPU %.2f s "
          "(%.1f %% of a processor), the launcher's %.2f s" % (
              wall, used[trace], 100 * used[trace] / wall, used[launch]))


def measure_window(wizard_s=30):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=[write_end], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        with os.fdopen(read_end) as told:
            env = wine.wine_env(DISPLAY=":" + told.readline().strip())
        folder = launcher.stage("perf", setup=False)
        wine.place(BIN / "wizard.exe", folder / "Setup.exe")
        (folder / "hidden-wizard.txt").write_text(str(wizard_s))
        wine.place(BIN / "launchcheck.exe", folder / "launchcheck.exe")
        launcher.remove_marker()
        trace, launch = r"C:\perf\launchcheck.exe trace", r"C:\perf\launch.exe -s"
        started = time.monotonic()
        # The person-wait is longer than the wizard lives: the count goes on the whole time.
        used = run_watching([r"C:\perf\launchcheck.exe", "trace", "--person-wait", "600", "--",
                             r"C:\perf\launch.exe", "-s"], [trace, launch], env)
        wall = time.monotonic() - started
        print("the trace over an installer whose wizard waits hidden for %d s: %.1f s; "
              "launchcheck's CPU %.2f s (%.1f %% of a processor), the launcher's %.2f s" % (
                  wizard_s, wall, used[trace], 100 * used[trace] / wall, used[launch]))
    finally:
        xvfb.terminate()
        xvfb.wait(10)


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
            {"wait": measure_wait, "latency": measure_latency, "watch": measure_watch,
             "window": measure_window}[what]()
    finally:
        subprocess.run([*prefix_script, "stop", PREFIX])


if __name__ == "__main__":
    main()
