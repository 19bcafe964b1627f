"""Runs a Windows program under Wine for a test and keeps what it leaves: the runner.

Every Windows program a test runs goes through run(), or start() for one that runs beside the
test, in the prefix the environment names (WINEPREFIX, read when a run needs it), whose drive C:
is a folder of the build tree, so the tests stage programs and read files there directly:
  - the starter (exec_raw.exe, which EXEC_RAW names) runs it and reads its exit code on the
    Windows side, whole: a Unix parent sees only the low 8 bits (c0000005 arrives as 5); the
    tests' own helpers (run_helper) run without it;
  - what the program, its children and Wine print goes to files, never to a pipe of ours: a
    server or service process that Wine starts along the way may outlive the program and would
    hold the pipe open;
  - the Wine processes of the prefix still running when it ended are noted;
  - each run is recorded for the evidence (evidence.py) of the test that made it.
Nothing here knows the launcher: launcher.py holds what it must do.
"""
import contextlib
import itertools
import os
import re
import shutil
import signal
import subprocess
import time
from pathlib import Path

import evidence

# The 64-bit loader, unless the stage names another: a pure 32-bit prefix has only the 32-bit
# one. Every program starts through the starter, which is of the loader's width; Windows itself
# picks the loader of each program the starter starts, as it picks the subsystem.
WINE = os.environ.get("WINE_HELPER_LOADER", "/usr/lib/wine/wine64")
# Every Wine process starts without address-space randomization (setarch -R; the processes it
# starts inherit that). With randomization, about one start in 7,000 here fails before the
# program runs: Wine's loader finds the address of the shared user data page taken ("wine:
# failed to map the shared user data: c0000018"), and the process ends with exit code 1.
LOADER = ["setarch", "-R", WINE]
# Started from Unix, Wine's loader sets these two and starts itself again through its preloader,
# which reserves Windows' address ranges first. Debian's Wine has no preloader: the loader then
# starts itself again as it is, with these two set. Started with them, it goes on at once, as that
# second start would (strace shows the same command line and environment). Through qemu the
# second start cost about 0.08 s of processor time for each program the tests start.
LOADER_ENV = ({} if Path(WINE + "-preloader").exists()
              else {"WINELOADER": WINE, "WINELOADERNOEXEC": "1"})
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
# Wine's menu builder writes the desktop entries of the prefix's programs into this machine's user
# folders: nothing a test looks at. The template no longer runs it at every prefix's start
# (prefix.RUN_AT_START); Wine would still start it for a program that makes a shortcut, and this
# ends it there before it writes anything.
DLL_OVERRIDES = "winemenubuilder.exe=d"
# A run through the starter needs the prefix kept alive by a program whose command line holds
# this (prefix.py starts it, and says why).
KEEPALIVE = "keepalive.exe --sleep"


def prefix_path():
    """The prefix the runs are made in."""
    return Path(os.environ["WINEPREFIX"])


def drive_c():
    """The prefix's drive C:, a folder of the build tree."""
    return prefix_path() / "drive_c"


def wine_env(**extra):
    """The environment of a Wine run: without a display, so that message boxes return at once,
    unless one is given; DLL overrides given are added to the prefix's own (DLL_OVERRIDES)."""
    env = {key: value for key, value in os.environ.items() if key != "DISPLAY"}
    env["WINEDEBUG"] = WINEDEBUG
    overrides = extra.pop("WINEDLLOVERRIDES", None)
    env["WINEDLLOVERRIDES"] = DLL_OVERRIDES + (";" + overrides if overrides else "")
    env.update(extra)
    return env


def debug_output_env(env=None):
    """The environment of a run whose debug output Wine reports, with time stamps
    (Run.debug_strings)."""
    return dict(env or wine_env(), WINEDEBUG=WINEDEBUG + ",+debugstr,+timestamp")


def place(source, target):
    """Copies a file to target by replacing it, never by writing into an existing file: the test
    prefixes share the files of their template by hard links."""
    part = Path(str(target) + ".part")
    shutil.copyfile(source, part)
    os.replace(part, target)


def on_drive_c(variable):
    """The test program that the environment variable names, on drive C: under the variable's
    name in lower case (EXEC_RAW: C:\\exec_raw.exe), copied there unless it is already."""
    program = drive_c() / (variable.lower() + ".exe")
    if not program.exists():
        place(os.environ[variable], program)
    return program


def windows_path(path):
    """The Windows path of a file: a C: path under the prefix's drive C, a Z: path elsewhere."""
    path = Path(path).absolute()
    try:
        return "C:\\" + str(path.relative_to(drive_c())).replace("/", "\\")
    except ValueError:
        return "Z:" + str(path).replace("/", "\\")


def require_keepalive():
    """Fails unless the prefix's keep-alive program runs. Without it, Wine ends the prefix's
    services and (Debian's Wine) its server whenever a program ends, every run pays a second to
    start them again, and the times the tests measure would not be those their bounds allow for."""
    running = evidence.prefix_processes()
    if not any(KEEPALIVE in command for _, command in running):
        raise AssertionError("the keep-alive program of the prefix %s does not run; running:%s"
                             % (prefix_path(), evidence.listing(running)))


class Run:
    """One Windows program run: its command line, exit code, output and what it left running."""

    def __init__(self, command_line):
        self.command_line = command_line
        self.prefix = prefix_path()
        self.code = None  # the exit code as Windows gave it, whole (an evidence.ExitCode)
        self.status = None  # the Unix exit status of the starter's loader process
        self.start_failure = None  # what the starter wrote when the program did not start
        self.seconds = 0.0
        self.timed_out = False
        self.stdout = ""
        self.stderr = ""
        self.lingering = []
        self.started_at = time.monotonic()  # on the clock of Wine's time stamps
        self.background = None  # while it runs beside the test

    def debug_strings(self):
        """(seconds after the start, text) of each line the program and its children handed to
        the debug output, as Wine's debugstr channel reported it (runs in debug_output_env)."""
        lines = []
        for line in self.stderr.splitlines():
            match = DEBUG_STRING.search(line)
            if match:
                text = match.group(2).encode("latin-1").decode("unicode_escape")
                at = float(match.group(1)) - self.started_at if match.group(1) else None
                lines.append((at, text))
        return lines

    def describe(self):
        if self.background is not None and self.status is None:
            return self.background.describe_while_running()
        ended = ("did not end within %d s and was killed" % self.seconds if self.timed_out
                 else "took %.2f s" % self.seconds)
        code = self.start_failure or evidence.describe_code(self.code)
        return ("Wine run in %s: %s\n  exit code as Windows gave it: %s; Unix exit status of "
                "the loader: %s; %s\n  stdout %s\n  stderr %s\n  Wine processes of the prefix "
                "still running when it ended:%s" % (
                    self.prefix.name, self.command_line, code, self.status, ended,
                    evidence.tail(self.stdout), evidence.tail(self.stderr),
                    evidence.listing(self.lingering)))

    def __str__(self):
        return self.describe()


_numbers = itertools.count(1)


class Background:
    """A program started by start(), running beside the test."""

    def __init__(self, command, env, through_starter=True, current_folder=None):
        number = next(_numbers)
        # The files of runs made before the prefix exists go beside it.
        folder = (drive_c() if drive_c().is_dir() else prefix_path().parent) / "wine-runs"
        folder.mkdir(parents=True, exist_ok=True)
        parts = [windows_path(part) if isinstance(part, Path) else str(part) for part in command]
        self.run = Run(" ".join(parts))
        self.result = folder / ("%d-%d.code" % (os.getpid(), number))
        self.result.unlink(missing_ok=True)
        if through_starter and KEEPALIVE not in self.run.command_line:
            require_keepalive()
        if through_starter:
            starter = on_drive_c("EXEC_RAW")
            parts = [windows_path(starter), windows_path(self.result), *parts]
        self.output = (folder / ("%d-%d.out" % (os.getpid(), number))).open("w+b")
        self.errors = (folder / ("%d-%d.err" % (os.getpid(), number))).open("w+b")
        self.started = self.run.started_at = time.monotonic()
        # Wine makes the folder a Unix program starts in its current one, where a drive maps it.
        self.process = subprocess.Popen([*LOADER, *parts], env={**(env or wine_env()),
                                                               **LOADER_ENV},
                                        cwd=current_folder,
                                        stdin=subprocess.DEVNULL, stdout=self.output,
                                        stderr=self.errors, start_new_session=True)
        self.run.background = self
        evidence.record(self.run)

    def printed(self):
        """What the program printed so far (Wine's reports included), standard output first."""
        return (Path(self.output.name).read_bytes().decode("latin-1"),
                Path(self.errors.name).read_bytes().decode("latin-1"))

    def describe_while_running(self):
        """What a program that has not ended yet printed so far, and what runs in the prefix."""
        stdout, stderr = self.printed()
        return ("Wine run in %s: %s\n  still running after %.2f s\n  stdout so far %s\n  stderr "
                "so far %s\n  Wine processes of the prefix running now:%s" % (
                    prefix_path().name, self.run.command_line, time.monotonic() - self.started,
                    evidence.tail(stdout), evidence.tail(stderr),
                    evidence.listing(evidence.prefix_processes())))

    def wait_for_output(self, text, timeout_s=START_TIMEOUT_S):
        """Waits until what the program printed (Wine's reports included) holds text: for a test
        that acts once the program has told something in its debug output."""
        started = time.monotonic()
        while text not in self.printed()[1]:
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
            run.lingering = evidence.prefix_processes()
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        run.seconds = time.monotonic() - self.started
        evidence.note_duration(run.seconds, RUN_TIMEOUT_S)
        run.status = self.process.returncode
        if not run.timed_out:
            run.lingering = evidence.prefix_processes()
        for stream, name in ((self.output, "stdout"), (self.errors, "stderr")):
            stream.seek(0)
            setattr(run, name, stream.read().decode("latin-1"))
            stream.close()
        if self.result.exists():
            answer = self.result.read_text("latin-1")
            if answer.startswith("exit code: "):
                run.code = evidence.ExitCode(int(answer[len("exit code: "):], 16))
            else:
                run.start_failure = answer
        if run.timed_out:
            raise TimeoutError("%s did not end within %d s" % (run.command_line, timeout))
        return run


def start(command, env=None, current_folder=None):
    """Starts a program under Wine beside the test. command: the program (a path, or a name
    Windows finds by itself, such as "reg") and its arguments, each without spaces: they are
    joined by single spaces into the program's command line. current_folder: a folder on drive
    C: to be its current one, as a deployment job's is."""
    return Background(command, env, current_folder=current_folder)


def run_without_starter(command, env=None, timeout=RUN_TIMEOUT_S):
    """Runs a program straight through the loader, for what must run before the prefix exists
    (wineboot, which makes it): its Run has the Unix exit status, and no Windows exit code."""
    return Background(command, env, through_starter=False).wait(timeout)


def start_helper(command, env=None):
    """Starts one of the tests' own helper programs (the keep-alive program, a setting, a probe)
    straight through the loader: the starter would be one Windows process more at each, and a
    helper's exit code fits in the 8 bits a Unix parent sees."""
    return Background(command, env, through_starter=False)


def run_helper(command, env=None):
    """Runs a helper program (start_helper) and waits for it; a failure shows its evidence."""
    done = start_helper(command, env).wait()
    if done.status != 0:
        raise AssertionError("a helper program failed\n" + done.describe())
    return done


def windows_images(env=None):
    """The image names, in lower case, of the processes Windows lists in the prefix, as Wine's
    debugger lists them."""
    listed = run_helper(["winedbg", "--command", "info proc"], env)
    return {name.lower() for name in re.findall(r"'([^']+)'", listed.stdout)}


def run(command, env=None, timeout=RUN_TIMEOUT_S, current_folder=None):
    """Runs a program under Wine (as start() takes it) and waits for it; returns its Run."""
    return start(command, env, current_folder).wait(timeout)


def run_checked(command, env=None):
    """Runs a helper program that must succeed; a failure shows its evidence."""
    done = run(command, env)
    if done.code != 0:
        raise AssertionError("a helper program failed\n" + done.describe())
    return done


def wait_until(condition, what, timeout_s=START_TIMEOUT_S):
    """Waits until condition() gives what the test then reads (never only that a file exists: a
    writer creates a file before it writes it) and returns that."""
    started = time.monotonic()
    while True:
        found = condition()
        if found:
            evidence.figure("a program's first act showed", time.monotonic() - started, timeout_s)
            return found
        if time.monotonic() > started + timeout_s:
            raise TimeoutError("%s: not within %d s" % (what, timeout_s))
        time.sleep(0.05)
