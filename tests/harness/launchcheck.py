"""Runs of launchcheck.exe for the tests: staged beside a launcher on drive C:, its output read
back as a person and a script read it (one line per item, PASS or FAIL first)."""
import os
import re
import signal
from pathlib import Path

import winerun as w

LAUNCHCHECK_EXE = Path(os.environ["LAUNCHCHECK_EXE"])
# What a packager's c:\csb.log holds before the check: it must come back byte for byte.
PACKAGERS_LOG = b"a packager's own log, which the check must put back\r\n" * 3
# The faults planted_faults.cpp plants in a launcher, and the self-test's items each must fail,
# no more: a launcher that skips its wait leaves its helper running, too.
FAULTS = {
    "shown": ["hidden"],
    "nowait": ["wait", "marker time", "nothing left"],
    "bytes": ["marker bytes"],
    "kind": ["version", "start"],
    "crash": ["marker time", "marker bytes", "exit code"],
}
ITEM = re.compile(r"^(PASS|FAIL)  ([a-z ]+): (.*)$")
TRACE_LINE = re.compile(r"^\s*(\d+\.\d+) s  (.*)$")


def stage(folder_name, launcher=None):
    """A folder on drive C: with launchcheck.exe and, beside it, launch.exe (or the launcher
    given, under that name)."""
    folder = w.stage(folder_name, setup=False)
    w.place(LAUNCHCHECK_EXE, folder / "launchcheck.exe")
    if launcher is not None:
        w.place(launcher, folder / "launch.exe")
    return folder


def items(run):
    """{item: (passed, evidence)} of a self-test's output."""
    found = {}
    for line in run.stdout.splitlines():
        match = ITEM.match(line.rstrip("\r"))
        if match:
            found[match.group(2)] = (match.group(1) == "PASS", match.group(3))
    return found


def trace_lines(run):
    """The launcher's lines a trace printed, without their times and prefix."""
    lines = []
    for line in run.stdout.splitlines():
        match = TRACE_LINE.match(line.rstrip("\r"))
        if match and match.group(2).startswith(w.DEBUG_PREFIX):
            lines.append(match.group(2)[len(w.DEBUG_PREFIX):])
    return lines


def put_packagers_log():
    w.remove_marker()
    w.MARKER_FILE.write_bytes(PACKAGERS_LOG)


def failing(run):
    """The items a self-test failed, in its order."""
    return [item for item, (passed, _) in items(run).items() if not passed]


def self_test(folder_name, launcher, *options, env=None):
    """Stages launchcheck.exe beside the launcher given, puts a packager's log in c:\\csb.log and
    runs the self-test; returns its Run."""
    folder = stage(folder_name, launcher)
    put_packagers_log()
    return w.run([folder / "launchcheck.exe", "selftest", *options], env=env)


def interrupt(program):
    """Sends Ctrl+C to the running Windows program whose command line holds program, as a person
    at its console would: Wine hands SIGINT to the program's console control handler."""
    for pid, command in w.prefix_processes():
        if program in command and not command.startswith("C:\\exec_raw.exe"):
            os.kill(pid, signal.SIGINT)
            return
    raise AssertionError("no process of %s runs to interrupt" % program)


def self_test_folders():
    """The self-test's work folders in the temporary folders of drive C:."""
    return list((w.DRIVE_C / "users").glob("*/Temp/launchcheck-[0-9]*"))
