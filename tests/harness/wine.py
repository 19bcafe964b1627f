"""Runs of Windows programs under Wine for the tests, and the evidence each run leaves.

Every Windows program a test runs goes through run(), or start() for one that runs beside the
test, in the prefix the environment names (WINEPREFIX), whose drive C: is a folder of the build
tree, so the tests stage programs and read files there directly:
  - the starter (exec_raw.exe) runs it and reads its exit code on the Windows side, whole: a Unix
    parent sees only the low 8 bits (c0000005 arrives as 5);
  - what the program, its children and Wine print goes to files, never to a pipe of ours: a
    server or service process that Wine starts along the way may outlive the program and would
    hold the pipe open;
  - the Wine processes of the prefix still running when it ended are noted.
A test derived from WineTest shows the evidence of the runs it made with every failure: the exit
code in hex with its NTSTATUS name, the tail of what was printed, and what was still running.
"""
import contextlib
import itertools
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

# The 64-bit loader, unless the stage names another: a pure 32-bit prefix has only the 32-bit
# one. Every program starts through the starter, which is of the loader's width; Windows itself
# picks the loader of each program the starter starts, as it picks the subsystem.
WINE = os.environ.get("WINE_HELPER_LOADER", "/usr/lib/wine/wine64")
# Every Wine process starts without address-space randomization (setarch -R; the processes it
# starts inherit that). With randomization, about one start in 7,000 here fails before the
# program runs: Wine's loader finds the address of the shared user data page taken ("wine:
# failed to map the shared user data: c0000018"), and the process ends with exit code 1.
LOADER = ["setarch", "-R", WINE]
PREFIX = Path(os.environ["WINEPREFIX"])
DRIVE_C = PREFIX / "drive_c"
LAUNCH_EXE = Path(os.environ.get("LAUNCH_EXE", ""))
SETUP_EXE = Path(os.environ.get("SETUP_EXE", ""))
STARTER = Path(os.environ["EXEC_RAW"])
BUILD_DIR = Path(os.environ.get("LAUNCH_BUILD_DIR", "."))
MARKER_FILE = DRIVE_C / "csb.log"
MARKER = b"finish !!\x00"
SILENT_SUFFIX = ' -s -f2"c:\\csb.log"'
# The times the launcher promises: a wait pass once a second, the first a second after the start,
# and the marker two seconds after the wait ends. Load only makes a measured time longer, so each
# is a lower bound that cannot turn flaky; it is stated here, not read from the launcher, so that
# a launcher that breaks its promise fails.
PASS_S = 1.0
FINAL_PAUSE_S = 2.0
# The clocks the tests read a time from are coarse: a file's times (the kernel's coarse clock, a
# few milliseconds a tick) and Wine's time stamps (milliseconds). A lower bound allows for them.
CLOCK_RESOLUTION_S = 0.01
# A run takes seconds: the longest, the contract tests, about 24 s here under the test command's
# load and more (the figure each test prints). The limit only ends a run that hangs, so that
# its evidence is shown.
RUN_TIMEOUT_S = int(os.environ.get("WINE_RUN_TIMEOUT_S", "300"))
# How long a Wine process may take to start and do its first act (writing a file, showing a box):
# at most about 3 s natively and 15 s through qemu here, under the test command's load and more.
START_TIMEOUT_S = 120
# Err messages of Wine stay in the evidence; the many fixme messages do not.
WINEDEBUG = "fixme-all"
# How Wine's debugstr channel reports a line handed to OutputDebugStringA, escaped as C does,
# after the time stamp that +timestamp adds (seconds on the system's monotonic clock).
DEBUG_STRING = re.compile(r'^(?:(\d+\.\d+):)?.*:debugstr:OutputDebugStringA "(.*)"$')
DEBUG_PREFIX = "launch: "
NTSTATUS_HEADER = Path("/usr/share/mingw-w64/include/ntstatus.h")
# Codes with either of the top two bits set are NTSTATUS values (informational, warning, error).
NTSTATUS_SEVERITY = 0x40000000
TAIL_LINES = 30


def wine_env(**extra):
    """The environment of a Wine run: without a display, so that message boxes return at once,
    unless one is given."""
    env = {key: value for key, value in os.environ.items() if key != "DISPLAY"}
    env["WINEDEBUG"] = WINEDEBUG
    env.update(extra)
    return env


def place(source, target):
    """Copies a file to target by replacing it, never by writing into an existing file: the test
    prefixes share the files of their template by hard links."""
    part = Path(str(target) + ".part")
    shutil.copyfile(source, part)
    os.replace(part, target)


def windows_path(path):
    """The Windows path of a file: a C: path under the prefix's drive C, a Z: path elsewhere."""
    path = Path(path).absolute()
    try:
        return "C:\\" + str(path.relative_to(DRIVE_C)).replace("/", "\\")
    except ValueError:
        return "Z:" + str(path).replace("/", "\\")


_ntstatus_names = None


def ntstatus_name(code):
    """The name the Windows headers give an NTSTATUS value, or None."""
    global _ntstatus_names
    if _ntstatus_names is None:
        pattern = re.compile(r"#define\s+(STATUS_\w+)\s+\(\(NTSTATUS\)0x([0-9A-Fa-f]{8})L?\)")
        _ntstatus_names = {}
        if NTSTATUS_HEADER.exists():
            for name, value in pattern.findall(NTSTATUS_HEADER.read_text("latin-1")):
                _ntstatus_names.setdefault(int(value, 16), name)
    return _ntstatus_names.get(code)


def describe_code(code):
    if code is None:
        return "none: the starter wrote no exit code"
    text = "%08x" % code
    name = ntstatus_name(code) if code >= NTSTATUS_SEVERITY else None
    return text + (" " + name if name else "")


def _ancestors():
    """This process and those that started it, which carry the prefix in their environment too."""
    found, pid = set(), os.getpid()
    while pid > 1 and pid not in found:
        found.add(pid)
        try:
            pid = int(Path("/proc/%d/stat" % pid).read_text().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            break
    return found


def prefix_processes(prefix=os.environ["WINEPREFIX"]):
    """(pid, command line) of every process of this prefix still running, other than this test
    program itself: the Wine server, its services, and whatever the tests started."""
    wanted = b"WINEPREFIX=" + str(prefix).encode()
    ours = _ancestors()
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) in ours:
            continue
        try:
            if wanted not in (entry / "environ").read_bytes().split(b"\0"):
                continue
            command = (entry / "cmdline").read_bytes().replace(b"\0", b" ").strip()
        except OSError:
            continue
        found.append((int(entry.name), command.decode("latin-1") or "[%s]" % entry.name))
    return sorted(found)


def _tail(text, lines=TAIL_LINES):
    all_lines = text.splitlines()
    shown = all_lines[-lines:]
    head = "(last %d of %d lines)" % (len(shown), len(all_lines)) if all_lines else "(nothing)"
    return head + "".join("\n    | " + line for line in shown)


def _listing(processes):
    """(pid, command line) pairs as lines of the evidence, or " none"."""
    return "".join("\n    | %d %s" % process for process in processes) or " none"


class ExitCode(int):
    """An exit code that shows itself in hex, with its NTSTATUS name, in a failed assertion."""

    def __repr__(self):
        return describe_code(int(self))


class Run:
    """One Windows program run: its command line, exit code, output and what it left running."""

    def __init__(self, command_line):
        self.command_line = command_line
        self.prefix = PREFIX
        self.code = None  # the exit code as Windows gave it, whole
        self.status = None  # the Unix exit status of the starter's loader process
        self.start_failure = None  # what the starter wrote when the program did not start
        self.seconds = 0.0
        self.timed_out = False
        self.stdout = ""
        self.stderr = ""
        self.lingering = []
        self.started_at = time.monotonic()  # on the clock of Wine's time stamps
        self.background = None  # while it runs beside the test

    @property
    def debug_output(self):
        """(seconds after the start, line) of each line of the launcher's debug output, without
        its prefix, as Wine's debugstr channel reported it (runs with debug_output=True)."""
        lines = []
        for line in self.stderr.splitlines():
            match = DEBUG_STRING.search(line)
            if match:
                text = match.group(2).encode("latin-1").decode("unicode_escape")
                if text.startswith(DEBUG_PREFIX):
                    at = float(match.group(1)) - self.started_at if match.group(1) else None
                    lines.append((at, text[len(DEBUG_PREFIX):].rstrip("\n")))
        return lines

    def seconds_to(self, beginning):
        """Seconds from the start of the run to the first debug output line that begins so."""
        return next(at for at, line in self.debug_output if line.startswith(beginning))

    @property
    def debug_lines(self):
        """The launcher's debug output lines without their prefix."""
        return [line for _, line in self.debug_output]

    def describe(self):
        if self.background is not None and self.status is None:
            return self.background.describe_while_running()
        ended = ("did not end within %d s and was killed" % self.seconds if self.timed_out
                 else "took %.2f s" % self.seconds)
        code = self.start_failure or describe_code(self.code)
        return ("Wine run in %s: %s\n  exit code as Windows gave it: %s; Unix exit status of "
                "the loader: %s; %s\n  stdout %s\n  stderr %s\n  Wine processes of the prefix "
                "still running when it ended:%s" % (
                    self.prefix.name, self.command_line, code, self.status, ended,
                    _tail(self.stdout), _tail(self.stderr), _listing(self.lingering)))

    def __str__(self):
        return self.describe()


KEEPALIVE = "keepalive.exe --sleep"
KEEPALIVE_FOLDER = DRIVE_C / "keepalive"


def start_keepalive(env=None):
    """Starts the prefix's keep-alive program (prefix.py says why it runs) and waits until it
    runs: once it has logged its start, the server and the services run."""
    (KEEPALIVE_FOLDER / "setup-log.txt").unlink(missing_ok=True)
    start([KEEPALIVE_FOLDER / "keepalive.exe", "--sleep", "36000000"], env)
    wait_for_setup_record(KEEPALIVE_FOLDER)


def is_keepalive(parts):
    return KEEPALIVE in " ".join(parts)


def require_keepalive():
    """Fails unless the prefix's keep-alive program runs. Without it, Wine ends the prefix's
    services and (Debian's Wine) its server whenever a program ends, every run pays a second to
    start them again, and the times the tests measure would not be those their bounds allow for."""
    running = prefix_processes()
    if not any(KEEPALIVE in command for _, command in running):
        raise AssertionError("the keep-alive program of the prefix %s does not run; running:%s"
                             % (PREFIX, _listing(running)))


# The runs of the test (or subtest) now running, for its evidence, and how long the longest run of
# the test took.
RUNS = []
_longest_run = [0.0]
_numbers = itertools.count(1)


class Background:
    """A program started by start(), running beside the test."""

    def __init__(self, command, env, through_starter=True):
        number = next(_numbers)
        # The files of runs made before the prefix exists go beside it.
        folder = (DRIVE_C if DRIVE_C.is_dir() else PREFIX.parent) / "wine-runs"
        folder.mkdir(parents=True, exist_ok=True)
        parts = [windows_path(part) if isinstance(part, Path) else str(part) for part in command]
        self.run = Run(" ".join(parts))
        self.result = folder / ("%d-%d.code" % (os.getpid(), number))
        self.result.unlink(missing_ok=True)
        if through_starter and not is_keepalive(parts):
            require_keepalive()
        if through_starter:
            starter = DRIVE_C / "exec_raw.exe"
            if not starter.exists():
                place(STARTER, starter)
            parts = [windows_path(starter), windows_path(self.result), *parts]
        self.output = (folder / ("%d-%d.out" % (os.getpid(), number))).open("w+b")
        self.errors = (folder / ("%d-%d.err" % (os.getpid(), number))).open("w+b")
        self.started = self.run.started_at = time.monotonic()
        self.process = subprocess.Popen([*LOADER, *parts], env=env or wine_env(),
                                        stdin=subprocess.DEVNULL, stdout=self.output,
                                        stderr=self.errors, start_new_session=True)
        self.run.background = self
        RUNS.append(self.run)

    def describe_while_running(self):
        """What a program that has not ended yet printed so far, and what runs in the prefix."""
        return ("Wine run in %s: %s\n  still running after %.2f s\n  stdout so far %s\n  stderr "
                "so far %s\n  Wine processes of the prefix running now:%s" % (
                    PREFIX.name, self.run.command_line, time.monotonic() - self.started,
                    _tail(Path(self.output.name).read_bytes().decode("latin-1")),
                    _tail(Path(self.errors.name).read_bytes().decode("latin-1")),
                    _listing(prefix_processes())))

    def wait_for_output(self, text, timeout_s=START_TIMEOUT_S):
        """Waits until what the program printed (Wine's reports included) holds text: for a test
        that acts once the launcher has told something in its debug output."""
        started = time.monotonic()
        while text.encode("latin-1") not in Path(self.errors.name).read_bytes():
            if self.process.poll() is not None or time.monotonic() > started + timeout_s:
                raise AssertionError("%s never printed %r" % (self.run.command_line, text))
            time.sleep(0.05)

    def wait(self, timeout=RUN_TIMEOUT_S):
        """Waits for the program to end and returns its Run; a run that does not end in time is
        killed and fails the test."""
        run = self.run
        if run.status is not None:
            return run
        try:
            self.process.wait(timeout=max(0.0, self.started + timeout - time.monotonic()))
        except subprocess.TimeoutExpired:
            run.timed_out = True
            run.lingering = prefix_processes()
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        run.seconds = time.monotonic() - self.started
        _longest_run[0] = max(_longest_run[0], run.seconds)
        run.status = self.process.returncode
        if not run.timed_out:
            run.lingering = prefix_processes()
        for stream, name in ((self.output, "stdout"), (self.errors, "stderr")):
            stream.seek(0)
            setattr(run, name, stream.read().decode("latin-1"))
            stream.close()
        if self.result.exists():
            answer = self.result.read_text("latin-1")
            if answer.startswith("exit code: "):
                run.code = ExitCode(int(answer[len("exit code: "):], 16))
            else:
                run.start_failure = answer
        if run.timed_out:
            raise TimeoutError("%s did not end within %d s" % (run.command_line, timeout))
        return run


def start(command, env=None):
    """Starts a program under Wine beside the test. command: the program (a path, or a name
    Windows finds by itself, such as "reg") and its arguments, each without spaces: they are
    joined by single spaces into the program's command line."""
    return Background(command, env)


def run_without_starter(command, env=None, timeout=RUN_TIMEOUT_S):
    """Runs a program straight through the loader, for what must run before the prefix exists
    (wineboot, which makes it): its Run has the Unix exit status, and no Windows exit code."""
    return Background(command, env, through_starter=False).wait(timeout)


def run(command, env=None, timeout=RUN_TIMEOUT_S):
    """Runs a program under Wine (as start() takes it) and waits for it; returns its Run."""
    return start(command, env).wait(timeout)


def run_checked(command, env=None):
    """Runs a helper program that must succeed; a failure shows its evidence."""
    done = run(command, env)
    if done.code != 0:
        raise AssertionError("a helper program failed\n" + done.describe())
    return done


def debug_output_env(env=None):
    """The environment of a run whose debug output Wine reports, with time stamps
    (Run.debug_output)."""
    return dict(env or wine_env(), WINEDEBUG=WINEDEBUG + ",+debugstr,+timestamp")


def run_launch(program, args=(), env=None, debug_output=False, timeout=RUN_TIMEOUT_S):
    """Runs a staged launch.exe by its C: path and waits for it, with its debug output reported
    when asked."""
    env = env or wine_env()
    return run([Path(program), *args], debug_output_env(env) if debug_output else env, timeout)


class _EvidenceResult:
    """A test result that adds the evidence of the test's Wine runs to every failure it gets."""

    def __init__(self, result):
        self._result = result

    def __getattr__(self, name):
        return getattr(self._result, name)

    @staticmethod
    def _with_evidence(error):
        if error is not None and RUNS:
            error[1].add_note("\nEvidence of the Wine runs of this test, the last one last:\n" +
                              "\n".join(run.describe() for run in RUNS))
        return error

    def addError(self, test, error):
        self._result.addError(test, self._with_evidence(error))

    def addFailure(self, test, error):
        self._result.addFailure(test, self._with_evidence(error))

    def addSubTest(self, test, subtest, error):
        self._result.addSubTest(test, subtest, self._with_evidence(error))


class WineTest(unittest.TestCase):
    """A test of Wine runs: a failure shows the evidence of the runs made since the test, or the
    subtest, began."""

    def run(self, result=None):
        RUNS.clear()
        _longest_run[0] = 0.0
        try:
            if result is None:
                return super().run()
            return super().run(_EvidenceResult(result))
        finally:
            figure("the longest Wine run of a test", _longest_run[0], RUN_TIMEOUT_S)

    @contextlib.contextmanager
    def subTest(self, *args, **params):
        RUNS.clear()
        with super().subTest(*args, **params):
            yield


def start_display(test):
    """A virtual display for the test (Xvfb, ended with it), and the prefix's keep-alive program
    started with it; returns the environment of runs that show windows there. The prefix must be
    made without its keep-alive: the first Wine program to need the desktop sets it up, and
    without a display it would stay without one."""
    # Xvfb picks a free display itself and tells its number once it listens.
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=[write_end], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    test.addCleanup(xvfb.wait, 10)
    test.addCleanup(xvfb.terminate)
    with os.fdopen(read_end) as told:
        env = wine_env(DISPLAY=":" + told.readline().strip())
    start_keepalive(env)
    # Wine draws the caption itself: there is no window manager to do it.
    run_checked(["reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated", "/d", "N",
                 "/f"], env)
    return env


def press_ok(test, caption, env):
    """Clicks OK in the box of that caption through Windows; asserts the box has that button
    alone."""
    clicker = DRIVE_C / "press_ok.exe"
    if not clicker.exists():
        place(os.environ["PRESS_OK"], clicker)
    pressed = run([clicker, caption], env)
    test.assertEqual(pressed.code, 0)
    test.assertEqual([line.strip() for line in pressed.stdout.splitlines()], ["button: OK"])


def set_version(version, env=None):
    """Sets the Windows version the prefix reports, as winecfg would."""
    run_checked(["reg", "add", r"HKCU\Software\Wine", "/v", "Version", "/d", version, "/f"], env)


def figure(what, seconds, bound, lower=None):
    """Prints a time a test measured, with the bound it is held to (and the lower one, where the
    launcher promises a time), so that every test log shows how much room each bound leaves
    (scripts/figures.py gathers them)."""
    bounds = "bound %g s" % bound if lower is None else "bounds %g to %g s" % (lower, bound)
    print("\nfigure: %s: %.2f s (%s)" % (what, seconds, bounds), file=sys.stderr, flush=True)


def assert_time(test, what, seconds, bound, lower=None):
    """Asserts a measured time within its bounds, and prints it as a figure."""
    figure(what, seconds, bound, lower)
    if lower is not None:
        test.assertGreaterEqual(seconds, lower, what)
    test.assertLessEqual(seconds, bound, what)


def at_least(promised_s):
    """The lower bound of a time the launcher promises, as the tests' clocks can show it."""
    return promised_s - CLOCK_RESOLUTION_S


def wait_until(condition, what, timeout_s=START_TIMEOUT_S):
    """Waits until condition() gives what the test then reads (never only that a file exists: a
    writer creates a file before it writes it) and returns that."""
    started = time.monotonic()
    while True:
        found = condition()
        if found:
            figure("a program's first act showed", time.monotonic() - started, timeout_s)
            return found
        if time.monotonic() > started + timeout_s:
            raise TimeoutError("%s: not within %d s" % (what, timeout_s))
        time.sleep(0.05)


def wait_for_setup_record(folder, count=1, timeout_s=START_TIMEOUT_S):
    """Waits until the demo installer in folder has logged count starts, whole, and returns their
    process identifiers."""
    def logged():
        ids = setup_process_ids(folder)
        return ids if len(ids) >= count else None

    return wait_until(logged, "%d start(s) logged in %s" % (count, folder), timeout_s)


def probe_output(variable, *args):
    """Runs the probe program that the environment variable names, staged on drive C:, with the
    C: path of a result file and then args; returns the text it wrote there."""
    name = variable.lower()
    program, result = DRIVE_C / (name + ".exe"), DRIVE_C / (name + ".txt")
    result.unlink(missing_ok=True)
    place(os.environ[variable], program)
    done = run_checked([program, result, *args])
    if not result.exists():
        raise AssertionError("the probe wrote nothing\n" + done.describe())
    return result.read_text()


def version_record():
    """(major, minor, product type) as the prefix now reports them to a program of the helpers'
    width."""
    return tuple(int(field) for field in probe_output("VERSION_PROBE").split())


def manifest_as_read(program):
    """What Windows reads from program's manifest resource, as the manifest probe reports it:
    {"identity", "run level", "ui access": text, "os", "element": [text, ...]}."""
    place(program, DRIVE_C / "manifest-of.exe")
    answers = {"os": [], "element": []}
    for line in probe_output("MANIFEST_PROBE", "C:\\manifest-of.exe").splitlines():
        key, _, value = line.partition(": ")
        if key in ("os", "element"):
            answers[key].append(value)
        else:
            answers[key] = value
    return answers


def stage(directory, launch_name="launch.exe", setup=True, chain_ms=None):
    """A fresh folder on drive C: holding launch.exe and, unless told otherwise, Setup.exe.

    directory is relative to C:\\ with forward slashes; chain_ms makes Setup.exe hand over to a
    helper ending in .tmp that lives that long.
    """
    folder = DRIVE_C / directory
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    place(LAUNCH_EXE, folder / launch_name)
    if setup:
        place(SETUP_EXE, folder / "Setup.exe")
    if chain_ms is not None:
        (folder / "chain.txt").write_text(str(chain_ms))
    return folder


def remove_marker():
    if MARKER_FILE.is_dir():
        MARKER_FILE.rmdir()
    elif MARKER_FILE.exists():
        MARKER_FILE.chmod(0o644)
        MARKER_FILE.unlink()


def seconds_from_helper_to_marker(folder):
    """How long after the demo installer's helper in folder finished the marker was written;
    None when the helper has not finished."""
    helper_done = folder / "helper-done.txt"
    if not helper_done.exists():
        return None
    return (MARKER_FILE.stat().st_mtime_ns - helper_done.stat().st_mtime_ns) / 1e9


# SW_HIDE, as a started program finds it in its start-up information.
SHOW_HIDDEN = "0"


def assert_started_as_the_launcher_starts_it(test, folder):
    """Asserts that the first Setup.exe that logged in folder was started hidden, with the folder
    as its current directory."""
    test.assertEqual(setup_log(folder, "show window")[:1], [SHOW_HIDDEN], "started hidden")
    test.assertEqual([line.rstrip("\\") for line in setup_log(folder, "current directory")[:1]],
                     [windows_path(folder)], "started in the launcher's folder")


def assert_handed_over(test, folder):
    """Asserts that Setup.exe in folder was started as the launcher starts it, with the silent
    switches, and handed over to its helper ending in .tmp."""
    lines = setup_command_lines(folder)
    test.assertEqual(lines[0], '"%s\\Setup.exe"%s' % (windows_path(folder), SILENT_SUFFIX))
    test.assertTrue(lines[1].startswith('"%s\\setup-helper.tmp" --sleep' % windows_path(folder)),
                    lines)
    assert_started_as_the_launcher_starts_it(test, folder)


def assert_marker_after_helpers(test, folders, max_delay_s):
    """Asserts that the marker came at least the launcher's final pause after the demo
    installer's helper in each folder ended, and within max_delay_s of the last of them."""
    delays = [seconds_from_helper_to_marker(folder) for folder in folders]
    test.assertNotIn(None, delays, "the launcher ended before a helper did")
    assert_time(test, "the last installer process to the marker", min(delays), max_delay_s,
                at_least(FINAL_PAUSE_S))


# What a pass may take beyond its second: a snapshot, under the test command's load and through an
# emulator (about 0.1 s here; the figure the tests print).
PASS_ROOM_S = 1.0


def assert_launcher_timing(test, run):
    """Asserts the times the launcher promises, as its debug output shows them (a run with
    debug_output=True that started the installer): the first pass a second after the start,
    a pass a second after the one before, and the marker the final pause after the end of the
    wait."""
    passes = [(at, int(line.split(":")[0].split()[1])) for at, line in run.debug_output
              if re.match(r"pass \d+:", line)]
    test.assertTrue(passes, run.debug_lines)
    started = run.seconds_to("WinExec returned")
    first_at, first = passes[0]
    assert_time(test, "the installer's start to the first pass named",
                first_at - started, first * (PASS_S + PASS_ROOM_S), at_least(first * PASS_S))
    for (before_at, before), (at, number) in zip(passes, passes[1:]):
        assert_time(test, "a pass to the next the debug output names",
                    (at - before_at) / (number - before), PASS_S + PASS_ROOM_S,
                    at_least(PASS_S))
    end_at = passes[-1][0]
    test.assertRegex(run.debug_lines[-2], r"^pass \d+: no installer process left")
    assert_time(test, "the end of the wait to the marker",
                run.seconds_to("marker written") - end_at, FINAL_PAUSE_S + PASS_ROOM_S,
                at_least(FINAL_PAUSE_S))


def setup_log(folder, field):
    """The values of one field ("command line", "process id", ...) that Setup.exe and its helpers
    logged in this folder, in order of start; a line still being written is not yet one."""
    log = folder / "setup-log.txt"
    if not log.exists():
        return []
    key = field + ": "
    return [line[len(key):].rstrip("\r\n")
            for line in log.read_text("latin-1").splitlines(keepends=True)
            if line.startswith(key) and line.endswith("\n")]


def setup_process_ids(folder):
    """The process identifiers of Setup.exe and its helpers in this folder, in order of start."""
    return [int(pid) for pid in setup_log(folder, "process id")]


def setup_command_lines(folder):
    """The command lines Setup.exe and its helpers received in this folder, in order."""
    return setup_log(folder, "command line")


if __name__ == "__main__":
    # Runs one Windows program under Wine for a test that is no Python script (the contract
    # tests): prints its evidence and ends with 0 exactly when Windows gave exit code 0.
    done = run([Path(arg) if os.sep in arg else arg for arg in sys.argv[1:]])
    print(done.stdout + done.stderr + done.describe(), flush=True)
    sys.exit(0 if done.code == 0 else 1)
