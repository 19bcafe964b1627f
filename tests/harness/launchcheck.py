"""What launchcheck.exe must do, for the tests that run it: staged beside a launcher on drive C:,
its exit codes, the faults planted_faults.cpp plants and the items each must fail, and its output
read back as a person and a script read it (one line per item, PASS or FAIL first)."""
import os
import re
import signal
import time

import demo_installer
import evidence
import launcher
import wine

# Its exit codes: all passed; an item failed; it could not check (another installer runs, no
# launcher, an older Windows, stopped, its report unwritable); the launcher to trace did not
# start; a trace stopped before the launcher ended; its command line is wrong.
EXIT_PASSED = 0
EXIT_FAILED = 1
EXIT_CANNOT_CHECK = 2
EXIT_CANNOT_START = 3
EXIT_TRACE_STOPPED = 4
EXIT_USAGE = 5
# The verdicts of a self-test that passed: where the launcher starts the installer, and where it
# starts none.
PASSED = "PASS: the launcher does its job on this Windows"
PASSED_STARTING_NOTHING = ("PASS: on this Windows the launcher starts no installer: it only "
                           "pauses and writes the marker, as it must here")
# What launchcheck leaves in c:\csb.log for the launcher to mark, and the record it keeps of
# c:\csb.log while it runs.
TEST_LOG = b"launchcheck test log"
JOURNAL = "csb.log.launchcheck-journal"
# The line a start of launchcheck begins with when it undid a self-test that was killed.
UNDONE = "launchcheck: a self-test begun at "
# How long the self-test's stand-in helper lives.
STAND_IN_HELPER_S = 3.0
# A last-write time long before any run, as a packager's file has it (2020-01-02 03:04:05 UTC).
OLD_TIME_NS = 1577934245 * 10**9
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
# The faults only launchcheck's own tests plant: a launcher that stays a minute after its marker,
# and a program that is no launcher at all.
LINGER = "linger"
MUTE = "mute"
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


def windows_command_line(command):
    """The Windows command line of a Wine process's Unix one: through an emulator, the loaders'
    names come first."""
    at = command.find("C:\\")
    return command[at:] if at >= 0 else command


def processes_of(program):
    """The Unix process ids of the running Windows programs whose command line holds program,
    not the starter's."""
    found = []
    for pid, command in evidence.prefix_processes():
        line = windows_command_line(command)
        if program in line and not line.startswith("C:\\exec_raw.exe"):
            found.append(pid)
    return found


def interrupt(program):
    """Sends Ctrl+C to the running Windows program whose command line holds program, as a person
    at its console would: Wine hands SIGINT to the program's console control handler."""
    for pid in processes_of(program):
        os.kill(pid, signal.SIGINT)
        return
    raise AssertionError("no process of %s runs to interrupt" % program)


def kill(program):
    """Ends the running Windows program whose command line holds program as End task, a
    deployment job's time-out or a shutdown ends it: at once, running none of its own code."""
    for pid in processes_of(program):
        os.kill(pid, signal.SIGKILL)
        return
    raise AssertionError("no process of %s runs to kill" % program)


def self_test_folders():
    """The self-test's work folders in the temporary folders of drive C:."""
    return list((wine.drive_c() / "users").glob("*/Temp/launchcheck-[0-9]*"))


def silent_runs():
    """The folders of the self-test's run with -s, where its stand-in installer logs."""
    return [folder / "silent" for folder in self_test_folders()]


def run_processes():
    """The Windows programs still running from a self-test's folder."""
    return [command for _, command in evidence.prefix_processes() if "\\launchcheck-" in command]


def put_packagers_log_of_old(previous):
    """Puts a packager's c:\\csb.log with an old last-write time, or none."""
    launcher.put_log(previous)
    if previous is not None:
        os.utime(launcher.marker_file(), ns=(OLD_TIME_NS, OLD_TIME_NS))


def assert_as_before(test, previous):
    """Asserts that c:\\csb.log is as put_packagers_log_of_old left it: its bytes and its
    last-write time, or no file."""
    log = launcher.marker_file()
    if previous is None:
        test.assertFalse(log.exists(), "c:\\csb.log is gone again")
        return
    test.assertEqual(log.read_bytes(), previous)
    test.assertEqual(log.stat().st_mtime_ns, OLD_TIME_NS, "its last-write time came back")


# The phases of a self-test at which a test kills launchcheck, each as the test sees it come:
# its test log in c:\csb.log (the launcher about to start); the launcher naming the helper it
# waits for; the end of its wait (its final pause); the marker's bytes (a launcher that then
# stays a minute).
PHASES = ["before the launcher starts", "in the wait", "in the final pause", "after the marker"]


def kill_at(test, phase, previous):
    """Runs a self-test with a packager's c:\\csb.log (previous, with an old time, or none),
    kills launchcheck at the phase, starts it again and asserts that this start found the machine
    as the killed one did: the file as before, nothing of the run running, no folder, no record."""
    linger = phase == "after the marker"
    program = planted_launcher() if linger else os.environ["LAUNCH_EXE"]
    folder = stage("killed", program)
    put_packagers_log_of_old(previous)
    env = wine.debug_output_env(planted(LINGER) if linger else wine.wine_env())
    check = wine.start([folder / "launchcheck.exe", "selftest"], env)
    if phase == "before the launcher starts":
        log = launcher.marker_file()
        deadline = time.monotonic() + wine.START_TIMEOUT_S
        while not (log.exists() and log.read_bytes().startswith(TEST_LOG)):
            test.assertLess(time.monotonic(), deadline, "the test log never came")
            time.sleep(0.002)
    elif phase == "in the wait":
        check.wait_for_output("pass 1: waiting for")
    elif phase == "in the final pause":
        check.wait_for_output("no installer process left")
    else:
        log = launcher.marker_file()
        wine.wait_until(lambda: log.exists() and log.read_bytes().startswith(launcher.MARKER),
                        "the marker")
    kill("launchcheck.exe selftest")
    check.wait()
    test.assertTrue((wine.drive_c() / JOURNAL).exists(), "the record of the killed run stayed")
    if phase == "in the wait":
        # Tied to launchcheck's life, the helper was ended with it: it never lives to leave the
        # file it leaves as its last act.
        runs = silent_runs()
        time.sleep(STAND_IN_HELPER_S + 1)
        test.assertEqual([run for run in runs if (run / demo_installer.HELPER_DONE).exists()], [],
                         "the stand-in's helper outlived the killed launchcheck")

    again = wine.run([folder / "launchcheck.exe", "--help"])

    test.assertEqual(again.code, 0)
    test.assertTrue(again.stdout.startswith(UNDONE), again.stdout)
    assert_as_before(test, previous)
    test.assertFalse((wine.drive_c() / JOURNAL).exists(), "the record is gone")
    test.assertEqual(self_test_folders(), [], "the killed run's folder is gone")
    # A process ended a moment ago may still be on its way out of the process table.
    wine.wait_until(lambda: not run_processes(), "nothing of the killed run to run")
