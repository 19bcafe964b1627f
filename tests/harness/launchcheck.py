"""What launchcheck.exe must do, for the tests that run it: staged beside a launcher on drive C:,
its exit codes, the faults planted_faults.cpp plants and the items each must fail, and its output
read back as a person and a script read it (one line per item, PASS or FAIL first)."""
import os
import re
import shutil
import signal
import time

import demo_installer
import display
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
EXIT_ENDED_WAITING = 6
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
# running, too; one that starts no installer leaves what only a started one shows not reached.
FAULTS = {
    "shown": ["hidden"],
    "nowait": ["wait", "marker time", "nothing left"],
    "bytes": ["marker bytes"],
    "kind": ["version", "start", "hidden", "command line", "folder", "wait"],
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


# A report of Wine's own in what a program printed ("0110:err:winediag:nodrv_CreateWindow ..."):
# Wine prints it to the program's standard error, before the program's own lines where it comes
# first, as when the program is the one that starts Wine's desktop (see below).
WINE_REPORT = re.compile(r"^[0-9a-f]{4}:(?:err|warn|fixme|trace):")


def errors(run):
    """The lines launchcheck printed to its standard error, without Wine's own reports."""
    return [line for line in run.stderr.splitlines() if not WINE_REPORT.match(line)]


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
    """The Windows programs still running from a self-test's folder. Only those Windows lists
    count: launchcheck killed while Wine makes the launcher can leave a Unix process that Wine's
    server never took in, waiting on the server for ever, having run nothing of the program;
    Windows has no such process, no person and no next start of launchcheck could see it, and the
    prefix's end ends it (prefix.stop)."""
    found = [command for _, command in evidence.prefix_processes() if "\\launchcheck-" in command]
    if not found:
        return found
    listed = wine.windows_images()
    return [command for command in found if image_name(command) in listed]


def image_name(command):
    """The file name, in lower case, of the program in a self-test's folder that a process's
    command line runs."""
    path = next(part for part in command.split() if "\\launchcheck-" in part)
    return path.rsplit("\\", 1)[-1].lower()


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


def kill_at_each_phase(test, first_log):
    """kill_at each phase in turn, with a packager's c:\\csb.log and without one by turns, the
    first phase with first_log (a log's bytes, or None)."""
    other = None if first_log is not None else PACKAGERS_LOG
    for index, phase in enumerate(PHASES):
        previous = other if index % 2 else first_log
        with test.subTest(phase=phase, log="none" if previous is None else "present"):
            kill_at(test, phase, previous)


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


# --- records launchcheck did not make --------------------------------------------------------

# Any user may make files in C:\ on 2000 and XP, where launchcheck keeps its record of a run; a
# record it did not make, or one that names what is not its run's, must turn it against nothing.
RECORD_TITLE = (b"launchcheck journal: c:\\csb.log as it was before a self-test; launchcheck puts "
                b"it back when it next starts\r\n")
NOT_MADE_BY_LAUNCHCHECK = " was not made by launchcheck ("
SAVED = b"saved by the record"


def record(folder, saved=SAVED, attributes=32, length=None):
    """A record as launchcheck writes one, naming folder and saying c:\\csb.log held saved."""
    fields = [("started", "2026-12-15 10:00:00"), ("folder", folder), ("c:\\csb.log", "there"),
              ("attributes", attributes), ("created", 1), ("accessed", 2),
              ("written", 130000000000000000), ("bytes", len(saved) if length is None else length)]
    return (RECORD_TITLE + b"".join(("%s: %s\r\n" % field).encode("latin-1") for field in fields) +
            b"\r\n" + saved + b"\r\nend of record\r\n")


def temp_folder():
    """The account's temporary folder, as Windows names it, with its backslash."""
    users = wine.drive_c() / "users"
    account = next(path.name for path in sorted(users.iterdir())
                   if path.name != "Public" and (path / "Temp").is_dir())
    return "C:\\users\\%s\\Temp\\" % account


# Each: what the record names, what it says, how it was planted, and what comes of it: "left"
# (believed, but its folder is no run's: named and left as it is), "foreign" (not believed:
# nothing at all is done, and the record stays), "link" (its run's folder holds a link to a folder
# elsewhere), "two names" (c:\csb.log is a second name of another file). Under Wine every file
# belongs to the one account, so a record of another owner is shown by the simulation alone.
ELSEWHERE = "C:\\precious\\"
HOSTILE_RECORDS = [
    ("a folder elsewhere", lambda temp: ELSEWHERE, "whole", "left"),
    ("the root of drive C", lambda temp: "C:\\", "whole", "left"),
    ("the temporary folder itself", lambda temp: temp, "whole", "left"),
    ("another account's temporary folder",
     lambda temp: "C:\\users\\other\\Temp\\launchcheck-5\\", "whole", "left"),
    ("a way up", lambda temp: temp + "launchcheck-5\\..\\..\\..\\..\\precious\\", "whole", "left"),
    ("a share", lambda temp: "\\\\server\\share\\launchcheck-5\\", "whole", "left"),
    ("a relative path", lambda temp: "precious\\", "whole", "left"),
    ("a cut record naming a folder elsewhere", lambda temp: ELSEWHERE, "cut", "left"),
    ("one others may write", lambda temp: temp + "launchcheck-5\\", "writable", "foreign"),
    ("attributes 4294967295", lambda temp: temp + "launchcheck-5\\", "attributes", "foreign"),
    ("a length beyond the file", lambda temp: temp + "launchcheck-5\\", "longer", "foreign"),
    ("100 MB", lambda temp: temp + "launchcheck-5\\", "huge", "foreign"),
    ("garbage", lambda temp: temp + "launchcheck-5\\", "garbage", "foreign"),
    ("a link in its own run's folder", lambda temp: temp + "launchcheck-5\\", "whole", "link"),
    ("c:\\csb.log a second name", lambda temp: temp + "launchcheck-5\\", "whole", "two names"),
]


def assert_a_hostile_record_turns_launchcheck_against_nothing(test, row):
    """Plants the row's record with a program running from the folder elsewhere, files there and
    in the run's folder, and the packager's c:\\csb.log; then starts launchcheck --help (and, for
    a record it did not make, the self-test): nothing outside the run's folder goes, no program
    outside it is ended, c:\\csb.log is written only from a record of launchcheck's own, and one
    line says what was found."""
    name, folder_of, text, outcome = row
    drive = wine.drive_c()
    temp = temp_folder()
    folder = folder_of(temp)
    precious = drive / "precious"
    shutil.rmtree(precious, ignore_errors=True)
    (precious / "silent").mkdir(parents=True)
    (precious / "data.txt").write_bytes(b"precious")
    wine.place(os.environ["SETUP_EXE"], precious / "silent" / "launch.exe")
    run_folder = drive / "users" / temp.split("\\")[2] / "Temp" / "launchcheck-5"
    shutil.rmtree(run_folder, ignore_errors=True)
    (run_folder / "silent").mkdir(parents=True)
    (run_folder / "silent" / "keep.txt").write_bytes(b"keep")
    settings = drive / "app" / "settings.ini"
    settings.parent.mkdir(exist_ok=True)
    settings.write_bytes(b"[settings]")
    launcher.remove_marker()
    if outcome == "two names":
        os.link(settings, launcher.marker_file())
    else:
        launcher.marker_file().write_bytes(PACKAGERS_LOG)
    if outcome == "link":
        os.symlink(precious, run_folder / "silent" / "j")
        os.symlink(precious / "data.txt", run_folder / "data-link")
    whole = record(folder)
    planted = {"whole": whole, "writable": whole, "cut": whole[:whole.index(b"c:\\csb.log: ")],
               "attributes": record(folder, attributes=4294967295),
               "longer": whole + b"more", "huge": record(folder, length=104857600),
               "garbage": b"folder: " + folder.encode() + b"\r\n\r\n"}[text]
    journal = drive / JOURNAL
    journal.unlink(missing_ok=True)
    journal.write_bytes(planted)
    if text == "writable":
        journal.chmod(0o666)
    program, _, let_go = demo_installer.start_held(precious / "silent", "launch.exe", done=False)
    check = stage("records", os.environ["LAUNCH_EXE"])

    run = wine.run([check / "launchcheck.exe", "--help"])

    let_go()
    test.assertEqual(program.wait().code, 0, "the program of the folder the record names ran on")
    test.assertEqual(run.code, 0, run.stdout + run.stderr)
    said = (run.stderr if outcome in ("foreign", "two names") else run.stdout).splitlines()
    test.assertTrue(said and said[0].startswith("launchcheck: "), run.stdout + run.stderr)
    test.assertEqual((precious / "data.txt").read_bytes(), b"precious")
    test.assertEqual(settings.read_bytes(), b"[settings]")
    believed = outcome in ("left", "link") and text == "whole"
    if outcome != "two names":
        test.assertEqual(launcher.marker_file().read_bytes(), SAVED if believed else PACKAGERS_LOG)
    test.assertEqual(journal.exists(), outcome in ("foreign", "two names"))
    if outcome == "foreign":
        test.assertIn(NOT_MADE_BY_LAUNCHCHECK, said[0])
        test.assertTrue((run_folder / "silent" / "keep.txt").exists())
        refused = wine.run([check / "launchcheck.exe", "selftest"])
        test.assertEqual(refused.code, EXIT_CANNOT_CHECK, refused.stderr)
        test.assertEqual(launcher.marker_file().read_bytes(), PACKAGERS_LOG)
    elif outcome == "left":
        test.assertIn("its folder %s stays" % folder, said[0])
    elif outcome == "link":
        # Wine shows a Unix symbolic link as the folder it leads to; launchcheck sees through it,
        # removes nothing through it, and names the folder it leaves.
        test.assertTrue((run_folder / "silent" / "j").is_symlink())
        test.assertTrue((run_folder / "data-link").is_symlink())
        test.assertIn("its folder %s stays" % folder, said[0])
    else:
        test.assertIn("it has 2 names (hard links) now: nothing is written through it", said[0])
    journal.unlink(missing_ok=True)
    launcher.remove_marker()


# --- the trace's watch of the chain ------------------------------------------------------------

# The line of the summary where no process outlived the launcher's wait, and what it says of one
# that did.
ALL_WAITED_FOR = "summary: the launcher waited for every process the run started"
OUTSIDE = "summary: outside the chain, started during the run: "
SEEN_ONCE = "summary: seen at one look only: "
TOO_EARLY = "the launcher did not wait for it: if the installation needs it, the marker came too early"
WATCH_LINE = re.compile(r"^\+(\d+\.\d+) s  (.*)$")
# How often the trace looks at the process list and the desktop.
LOOK_S = 0.1


def assert_every_process_waited_for(test, run):
    """The trace's summary says that the launcher waited for every process the run started, and
    names nothing of the chain as outliving the marker. What Wine starts beside the chain (its
    desktop process, for launchcheck's own look at the desktop or for a window of the chain; its
    RPC service) is outside the chain, and listed apart as none of the launcher's to wait for."""
    found = summary(run)
    test.assertEqual(found[-1], ALL_WAITED_FOR, run.stdout)
    # The whole set: between the tree and the all-clear, only what started outside the chain and
    # what a look may have caught by chance.
    test.assertEqual([line for line in found[1:-1]
                      if not line.startswith((OUTSIDE, SEEN_ONCE))], [], run.stdout)


def summary(run):
    """The summary lines a trace printed."""
    return [line for line in run.stdout.splitlines() if line.startswith("summary: ")]


def watched(run, beginning):
    """(seconds, text) of each line the trace's watch printed that begins so."""
    found = []
    for line in run.stdout.splitlines():
        match = WATCH_LINE.match(line)
        if match and match.group(2).startswith(beginning):
            found.append((float(match.group(1)), match.group(2)))
    return found


def assert_the_chain_as_watched(test, setup=None):
    """Traces a launcher whose installer (the demo installer, or setup) hands over to a helper
    ending in .tmp that lives less than a look and to ENGINE.EXE, named otherwise, which outlives
    the marker, while a program outside the chain starts and ends: the summary names the engine as
    not waited for, lists the other program apart, and says nothing of the rest but what a look
    may miss."""
    folder = launcher.stage("watched", setup=False)
    wine.place(setup or os.environ["SETUP_EXE"], folder / "Setup.exe")
    wine.place(os.environ["LAUNCHCHECK_EXE"], folder / "launchcheck.exe")
    # The engine outlives the run by far, however slow the machine (the prefix's end ends it).
    demo_installer.make_chain(folder, launcher.SHORT_CHAIN_MS, (0, "quick.tmp"),
                              (600000, "engine.exe"))
    # The program outside the chain is named *.tmp: the launcher's rule waits for it as for any
    # such name, so it starts and ends within the run whatever the load; it is started once the
    # trace has taken what ran before (the launcher's start is told), held until the trace has
    # seen it, and let go at once.
    other = launcher.stage("elsewhere", launch_name=None, setup=False)
    wine.place(os.environ["SETUP_EXE"], other / "unrelated.tmp")
    log = wine.drive_c() / "watched.log"
    log.unlink(missing_ok=True)
    launcher.remove_marker()
    trace = wine.start([folder / "launchcheck.exe", "trace", "--log", log, "--",
                        folder / "launch.exe", "-s"])
    wine.wait_until(lambda: "started LAUNCH.EXE (pid " in trace.printed()[0],
                    "the trace to start the launcher")
    unrelated, _, let_go = demo_installer.start_held(other, "unrelated.tmp", done=False)
    wine.wait_until(lambda: "started UNRELATED.TMP (pid " in trace.printed()[0],
                    "the trace to see the program outside the chain")
    let_go()
    test.assertEqual(unrelated.wait().code, 0)
    run = trace.wait()

    test.assertEqual(run.code, 0, run.stdout)
    found = summary(run)
    engine = [line for line in found if "ENGINE.EXE (pid " in line and TOO_EARLY in line]
    test.assertEqual(len(engine), 1, run.stdout)
    test.assertIn("was still running when the marker was written", engine[0])
    test.assertTrue([line for line in found if line.startswith(
        "summary: outside the chain, started during the run: UNRELATED.TMP (pid ")], run.stdout)
    test.assertFalse([line for line in found if "UNRELATED.TMP" in line and TOO_EARLY in line],
                     "it ended before the marker")
    test.assertTrue(found[0].startswith(
        "summary: the installer chain as the trace saw it, looking every 0.10 s (a process that "
        "lives less than a look may not be seen at all):"), found)
    # The whole set of findings: the engine, and what started outside the chain (the program the
    # test started; Wine's own processes), nothing else.
    test.assertEqual([line for line in found[1:] if line not in engine and
                      not line.startswith((OUTSIDE, SEEN_ONCE))], [], run.stdout)
    # The quick helper, covered by its name and gone long before the marker, is at most counted
    # as seen at one look.
    test.assertFalse([line for line in found if "QUICK.TMP" in line and
                      "seen at one look only" not in line and line.startswith("summary: ")],
                     run.stdout)
    helper = [text for _, text in watched(run, "started SETUP-HELPER.TMP (pid ")]
    test.assertEqual(len(helper), 1, run.stdout)
    test.assertIn(wine.windows_path(folder / demo_installer.HELPER_NAME), helper[0])
    logged = log.read_bytes().decode("latin-1")
    for line in found:
        test.assertIn(line + "\r\n", logged)


def assert_a_failed_start_is_the_verdict(test):
    """Traces a launcher beside which no Setup.exe lies: the launcher says its start failed, and
    the summary's verdict, first, is that no installer started, in the launcher's words, with no
    all-clear."""
    folder = launcher.stage("no-setup", setup=False)
    wine.place(os.environ["LAUNCHCHECK_EXE"], folder / "launchcheck.exe")
    launcher.remove_marker()

    run = wine.run([folder / "launchcheck.exe", "trace", "--", folder / "launch.exe", "-s"])

    test.assertEqual(run.code, 0, run.stdout)
    found = summary(run)
    test.assertEqual(found[1], 'summary: no installer started: the launcher said "WinExec '
                     'returned 2: the installer did not start"', run.stdout)
    test.assertNotIn(ALL_WAITED_FOR, found)
    test.assertEqual(launcher.marker_file().read_bytes()[:10], launcher.MARKER)


def assert_a_hidden_wizard_is_named(test, env):
    """Traces, with --end-if-waiting, a launcher whose installer honours the hidden start with its
    wizard, which then waits for a person where no one can see it, beside the engine's own window
    of no size: the wizard is named as hidden, with its text and buttons, and as the summary's
    verdict; the engine's window is never named; the run is ended, wizard and all, with exit code
    6."""
    folder = launcher.stage("hidden", setup=False)
    wine.place(os.environ["WIZARD_EXE"], folder / "Setup.exe")
    (folder / "hidden-wizard.txt").write_text("600")
    wine.place(os.environ["LAUNCHCHECK_EXE"], folder / "launchcheck.exe")
    launcher.remove_marker()

    run = wine.run([folder / "launchcheck.exe", "trace", "--person-wait", 3, "--end-if-waiting",
                    "--", folder / "launch.exe", "-s"], env)

    test.assertEqual(run.code, EXIT_ENDED_WAITING, run.stdout)
    there = watched(run, 'window "Demo Setup Wizard" (DemoWizard) of SETUP.EXE (pid ')
    test.assertEqual(len(there), 1, run.stdout)
    test.assertTrue(there[0][1].endswith(' is there, hidden: "Click Install to continue with the '
                                         'installation." [Install, Cancel]'), there)
    # The engine's own window, shown but of no size, is on no one's screen: never told.
    test.assertNotIn("(DemoEngine)", run.stdout)
    named = watched(run, "waiting for a person: ")
    test.assertEqual(len(named), 1, run.stdout)
    test.assertIn('the hidden window "Demo Setup Wizard" (DemoWizard) of SETUP.EXE (pid ',
                  named[0][1])
    test.assertIn("it is hidden: no one at this machine can see it", named[0][1])
    found = summary(run)
    test.assertTrue(found[1].startswith('summary: a hidden window waited for a person: "Demo '
                                        'Setup Wizard" (DemoWizard) of SETUP.EXE (pid '), run.stdout)
    test.assertIn("still there when the trace was stopped", found[1])
    test.assertNotIn(ALL_WAITED_FOR, found)
    # The wizard's program ended with the run.
    wine.wait_until(lambda: not processes_of("Setup.exe"), "the installer to end with the run")


def assert_a_box_waiting_for_a_person_is_named(test, env):
    """Traces a launcher whose installer shows a box while it was started hidden and waits for a
    person: the box is told as it shows, with what it says, and named once as waiting for a
    person once the chain has been idle (under 1 % of a processor) for the set time (within a
    look); closed, the run ends as it must, with no other finding of the chain."""
    folder = launcher.stage("wizard", setup=False)
    wine.place(os.environ["WIZARD_EXE"], folder / "Setup.exe")
    wine.place(os.environ["LAUNCHCHECK_EXE"], folder / "launchcheck.exe")
    launcher.remove_marker()
    wait_s = 3
    trace = wine.start([folder / "launchcheck.exe", "trace", "--person-wait", wait_s, "--",
                        folder / "launch.exe", "-s"], env)
    wine.wait_until(lambda: "waiting for a person" in trace.printed()[0],
                    "the box to be named as waiting for a person")
    display.press_ok(test, "Demo Setup", env)
    run = trace.wait()

    test.assertEqual(run.code, 0, run.stdout)
    # The box is told once as it shows, with what it says. Under an emulator its making may take
    # longer than a hidden window is let be: then it is told there, hidden, first, and as it
    # shows, with what it says, next.
    lines = watched(run, 'window "Demo Setup" (#32770) of SETUP.EXE (pid ')
    says = ': "Click OK to install the demo." [OK]'
    if " is there, hidden" in lines[0][1]:
        test.assertTrue(lines[0][1].endswith(" is there, hidden" + says), lines)
        test.assertIn(" shows now, ", lines[1][1], lines)
        test.assertTrue(lines[1][1].endswith(" after it was first seen" + says), lines)
        shown = lines[1:2]
    else:
        test.assertTrue(lines[0][1].endswith(" shows" + says), lines)
        shown = lines[0:1]
    test.assertEqual([line for line in lines if " shows" in line[1]], shown, run.stdout)
    named = watched(run, "waiting for a person: ")
    test.assertEqual(len(named), 1, run.stdout)
    test.assertIn('the window "Demo Setup" (#32770) of SETUP.EXE (pid ', named[0][1])
    test.assertTrue(named[0][1].endswith('it says "Click OK to install the demo." [OK]; an '
                                         'unattended run will not go on'), named)
    # Named once the chain has been idle for the set time, told in the line, a look late at most;
    # the box showed that long before at least (starting it may keep its program at work a
    # while).
    quiet = re.search(r"while the chain used under 1 % of a processor for (\d+\.\d+) s;",
                      named[0][1])
    test.assertTrue(quiet, named[0][1])
    evidence.assert_time(test, "the chain's quiet when a box was named as waiting for a person",
                         float(quiet.group(1)), wait_s + LOOK_S + launcher.PASS_ROOM_S, wait_s)
    stayed = re.search(r" has stayed (\d+\.\d+) s ", named[0][1])
    test.assertTrue(stayed, named[0][1])
    test.assertGreaterEqual(float(stayed.group(1)), wait_s, named[0][1])
    if shown[0] is lines[0]:  # shown when first seen: named the set time after that line
        test.assertGreaterEqual(round(named[0][0] - shown[0][0], 2), wait_s)  # printed to 0.01 s
    # The summary's verdict, first: the window that waited, gone when it was closed; the clicker
    # the test ran is outside the chain; nothing of the chain outlived the marker.
    found = summary(run)
    test.assertTrue(found[1].startswith('summary: a window waited for a person: "Demo Setup" '
                                        '(#32770) of SETUP.EXE (pid '), run.stdout)
    test.assertIn(", gone at ", found[1])
    test.assertFalse([line for line in found[2:] if TOO_EARLY in line or "SETUP.EXE" in line],
                     run.stdout)
