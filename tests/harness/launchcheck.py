"""What launchcheck.exe must do, for the tests that run it: staged beside a launcher on drive C:,
its exit codes, the faults planted_faults.cpp plants and the items each must fail, and its output
read back as a person and a script read it (one line per item, PASS or FAIL first)."""
import os
import re
import signal

import evidence
import launcher
import wine

# Its exit codes: all passed; an item failed; it could not check (another installer runs, no
# launcher, an older Windows, stopped); the launcher to trace did not start; a trace stopped
# before the launcher ended.
EXIT_PASSED = 0
EXIT_FAILED = 1
EXIT_CANNOT_CHECK = 2
EXIT_CANNOT_START = 3
EXIT_TRACE_STOPPED = 4
# What a packager's c:\csb.log holds before the check: it must come back byte for byte.
PACKAGERS_LOG = b"a packager's own log, which the check must put back\r\n" * 3
# The faults planted_faults.cpp plants in a launcher (LAUNCH_PLANTED_FAULT names one), and the
# self-test's items each must fail, no more: a launcher that skips its wait leaves its helper
# running, too.
FAULTS = {
    "shown": ["hidden"],
    "nowait": ["wait", "marker time", "nothing left"],
    "bytes": ["marker bytes"],
    "kind": ["version", "start"],
    "crash": ["marker time", "marker bytes", "exit code"],
}
ITEM = re.compile(r"^(PASS|FAIL)  ([a-z ]+): (.*)$")
TRACE_LINE = re.compile(r"^\s*(\d+\.\d+) s  (.*)$")


def planted(fault):
    """The environment of a run whose launcher is planted_faults.exe with that fault."""
    return wine.wine_env(LAUNCH_PLANTED_FAULT=fault)


def planted_launcher():
    return os.environ["PLANTED_FAULTS"]


def stage(folder_name, launcher_program=None):
    """A folder on drive C: with launchcheck.exe and, beside it, the launcher given as
    launch.exe, or none; no installer."""
    folder = launcher.stage(folder_name, launch_name="launch.exe" if launcher_program else None,
                            setup=False, program=launcher_program)
    wine.place(os.environ["LAUNCHCHECK_EXE"], folder / "launchcheck.exe")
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
        if match and match.group(2).startswith(launcher.DEBUG_PREFIX):
            lines.append(match.group(2)[len(launcher.DEBUG_PREFIX):])
    return lines


def put_packagers_log():
    launcher.put_log(PACKAGERS_LOG)


def assert_log_put_back(test):
    test.assertEqual(launcher.marker_file().read_bytes(), PACKAGERS_LOG,
                     "the packager's c:\\csb.log comes back byte for byte")


def failing(run):
    """The items a self-test failed, in its order."""
    return [item for item, (passed, _) in items(run).items() if not passed]


def self_test(folder_name, launcher_program, *options, env=None):
    """Stages launchcheck.exe beside the launcher given, puts a packager's log in c:\\csb.log and
    runs the self-test; returns its Run."""
    folder = stage(folder_name, launcher_program)
    put_packagers_log()
    return wine.run([folder / "launchcheck.exe", "selftest", *options], env=env)


def interrupt(program):
    """Sends Ctrl+C to the running Windows program whose command line holds program, as a person
    at its console would: Wine hands SIGINT to the program's console control handler."""
    for pid, command in evidence.prefix_processes():
        if program in command and not command.startswith("C:\\exec_raw.exe"):
            os.kill(pid, signal.SIGINT)
            return
    raise AssertionError("no process of %s runs to interrupt" % program)


def self_test_folders():
    """The self-test's work folders in the temporary folders of drive C:."""
    return list((wine.drive_c() / "users").glob("*/Temp/launchcheck-[0-9]*"))
