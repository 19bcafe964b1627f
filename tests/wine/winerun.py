"""Runs of the Windows build under Wine for the end-to-end tests.

The prefix is shared by all Wine tests of one ctest run, which take it one at a time; its drive
C: is a folder of the build tree, so the tests stage programs and read files there directly.
"""
import os
import re
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

# The helpers (reg, the keep-alive, probes, starters) run through the 64-bit loader, unless the
# stage names another: a pure 32-bit prefix has only the 32-bit one. The launcher runs through
# the helpers' loader too, unless the stage names its own: the WOW64 prefix runs the shipped
# 32-bit launch.exe through the 32-bit loader and its helpers through the 64-bit one.
WINE = os.environ.get("WINE_HELPER_LOADER", "/usr/lib/wine/wine64")
LAUNCH_WINE = os.environ.get("WINE_LOADER", WINE)
PREFIX = Path(os.environ["WINEPREFIX"])
DRIVE_C = PREFIX / "drive_c"
LAUNCH_EXE = Path(os.environ["LAUNCH_EXE"])
SETUP_EXE = Path(os.environ["SETUP_EXE"])
BUILD_DIR = Path(os.environ.get("LAUNCH_BUILD_DIR", "."))
MARKER_FILE = DRIVE_C / "csb.log"
MARKER = b"finish !!\x00"
SILENT_SUFFIX = ' -s -f2"c:\\csb.log"'
RUN_TIMEOUT_S = int(os.environ.get("WINE_RUN_TIMEOUT_S", "120"))
# How Wine's debugstr channel reports a line handed to OutputDebugStringA, escaped as C does.
DEBUG_STRING = re.compile(r':debugstr:OutputDebugStringA "(.*)"$')
DEBUG_PREFIX = "launch: "
# Wine's output is not read: a server or service process that Wine starts along the way may
# outlive the program, and it must not hold a pipe of ours open.
QUIET = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wine_env(**extra):
    """The environment of a Wine run: without a display, so that message boxes return at once,
    unless one is given."""
    env = {key: value for key, value in os.environ.items() if key != "DISPLAY"}
    env.update(extra)
    return env


def set_version(version, env=None):
    """Sets the Windows version the prefix reports, as winecfg would."""
    subprocess.run([WINE, "reg", "add", r"HKCU\Software\Wine", "/v", "Version", "/d", version,
                    "/f"], check=True, timeout=60, env=env or wine_env(), **QUIET)


_keepalive = []


def restart_server(**extra):
    """Restarts the prefix's server and its keep-alive program with the given environment, such
    as a locale for another ANSI code page."""
    subprocess.run(["/usr/lib/wine/wineserver", "-k"], timeout=60, env=wine_env(), **QUIET)
    subprocess.run(["/usr/lib/wine/wineserver", "-w"], timeout=60, env=wine_env(), **QUIET)
    _keepalive.append(subprocess.Popen([WINE, "C:\\keepalive.exe", "--sleep", "3600000"],
                                       env=wine_env(**extra), start_new_session=True, **QUIET))


def start_background(program, args=(), env=None, loader=WINE):
    """Starts a staged program under Wine without waiting for it."""
    return subprocess.Popen([loader, windows_path(program), *args], env=env or wine_env(),
                            start_new_session=True, **QUIET)


def wait_for_file(path, timeout_s=30):
    deadline = time.monotonic() + timeout_s
    while not Path(path).exists():
        if time.monotonic() > deadline:
            raise TimeoutError("%s did not appear" % path)
        time.sleep(0.05)


def probe_output(variable, *args):
    """Runs the probe program that the environment variable names, staged on drive C:, with the
    C: path of a result file and then args; returns the text it wrote there."""
    name = variable.lower()
    program, result = DRIVE_C / (name + ".exe"), DRIVE_C / (name + ".txt")
    result.unlink(missing_ok=True)
    shutil.copy(os.environ[variable], program)
    subprocess.run([WINE, windows_path(program), windows_path(result), *args], timeout=60,
                   env=wine_env(), **QUIET)
    return result.read_text()


def version_record():
    """(major, minor, product type) as the prefix now reports them to a 64-bit program."""
    return tuple(int(field) for field in probe_output("VERSION_PROBE").split())


def manifest_as_read(program):
    """What Windows reads from program's manifest resource, as the manifest probe reports it:
    {"identity", "run level", "ui access": text, "os", "element": [text, ...]}."""
    shutil.copy(program, DRIVE_C / "manifest-of.exe")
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
    shutil.copy(LAUNCH_EXE, folder / launch_name)
    if setup:
        shutil.copy(SETUP_EXE, folder / "Setup.exe")
    if chain_ms is not None:
        (folder / "chain.txt").write_text(str(chain_ms))
    return folder


def windows_path(path):
    """The C: path of a file under the prefix's drive C."""
    return "C:\\" + str(Path(path).relative_to(DRIVE_C)).replace("/", "\\")


def run_launch(program, args=(), timeout=RUN_TIMEOUT_S, env=None):
    """Runs a staged launch.exe by its C: path and waits for it; returns (exit code, seconds)."""
    started = time.monotonic()
    result = subprocess.run([LAUNCH_WINE, windows_path(program), *args], timeout=timeout,
                            env=env or wine_env(), **QUIET)
    return result.returncode, time.monotonic() - started


def run_launch_with_debug_output(program, args=(), timeout=RUN_TIMEOUT_S):
    """Runs a staged launch.exe like run_launch and returns (exit code, the launcher's debug
    output lines without their prefix), as Wine's debugstr channel reports them."""
    with tempfile.TemporaryFile() as log:
        result = subprocess.run([LAUNCH_WINE, windows_path(program), *args], timeout=timeout,
                                env=wine_env(WINEDEBUG="-all,+debugstr"), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=log)
        log.seek(0)
        reported = log.read().decode("latin-1").splitlines()
    lines = []
    for line in reported:
        match = DEBUG_STRING.search(line)
        if match:
            text = match.group(1).encode("latin-1").decode("unicode_escape")
            if text.startswith(DEBUG_PREFIX):
                lines.append(text[len(DEBUG_PREFIX):].rstrip("\n"))
    return result.returncode, lines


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


def assert_handed_over(test, folder):
    """Asserts that Setup.exe in folder was started with the silent switches and handed over to
    its helper ending in .tmp."""
    lines = setup_command_lines(folder)
    test.assertEqual(lines[0], '"%s\\Setup.exe"%s' % (windows_path(folder), SILENT_SUFFIX))
    test.assertTrue(lines[1].startswith('"%s\\setup-helper.tmp" --sleep' % windows_path(folder)),
                    lines)


def assert_marker_after_helpers(test, folders, max_delay_s):
    """Asserts that the marker came after the demo installer's helper in each folder ended, and
    within max_delay_s of the last of them."""
    delays = [seconds_from_helper_to_marker(folder) for folder in folders]
    test.assertNotIn(None, delays, "the launcher ended before a helper did")
    test.assertGreater(min(delays), 0, "the marker must come after the helpers ended")
    test.assertLess(min(delays), max_delay_s)


def setup_process_ids(folder):
    """The process identifiers of Setup.exe and its helpers in this folder, in order of start."""
    log = folder / "setup-log.txt"
    if not log.exists():
        return []
    return [int(line[len("process id: "):]) for line in log.read_text("latin-1").splitlines()
            if line.startswith("process id: ")]


def setup_command_lines(folder):
    """The command lines Setup.exe and its helpers received in this folder, in order."""
    log = folder / "setup-log.txt"
    if not log.exists():
        return []
    return [line[len("command line: "):] for line in log.read_text("latin-1").splitlines()
            if line.startswith("command line: ")]
