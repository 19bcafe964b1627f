"""The evidence of Wine runs, for a maintainer who reads a red log and must begin without a rerun.

A test's Wine runs are recorded here as they start (the runner adds each); when the test, or a
subtest, fails, every run it made is shown with the failure: the exit code in hex with its
NTSTATUS name, the tail of what the program and Wine printed, and the processes of the prefix
still running. The times a test measures are printed as figures beside their bounds, so that a
green log shows how much room each bound leaves (scripts/figures.py gathers them).
"""
import contextlib
import os
import re
import sys
import unittest
from pathlib import Path

NTSTATUS_HEADER = Path("/usr/share/mingw-w64/include/ntstatus.h")
# Codes with either of the top two bits set are NTSTATUS values (informational, warning, error).
NTSTATUS_SEVERITY = 0x40000000
TAIL_LINES = 30
# The clocks the tests read a time from are coarse: a file's times (the kernel's coarse clock, a
# few milliseconds a tick) and Wine's time stamps (milliseconds). A lower bound allows for them.
CLOCK_RESOLUTION_S = 0.01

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
    """An exit code as the evidence shows it: hex, and the NTSTATUS name where it has one."""
    if code is None:
        return "none: the starter wrote no exit code"
    text = "%08x" % code
    name = ntstatus_name(code) if code >= NTSTATUS_SEVERITY else None
    return text + (" " + name if name else "")


class ExitCode(int):
    """An exit code that shows itself in hex, with its NTSTATUS name, in a failed assertion."""

    def __repr__(self):
        return describe_code(int(self))


def tail(text, lines=TAIL_LINES):
    """The last lines of what a program printed, indented as the evidence shows them."""
    all_lines = text.splitlines()
    shown = all_lines[-lines:]
    head = "(last %d of %d lines)" % (len(shown), len(all_lines)) if all_lines else "(nothing)"
    return head + "".join("\n    | " + line for line in shown)


def listing(processes):
    """(pid, command line) pairs as lines of the evidence, or " none"."""
    return "".join("\n    | %d %s" % process for process in processes) or " none"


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


def prefix_processes(prefix=None):
    """(pid, command line) of every process of the prefix (WINEPREFIX unless given) still
    running, other than this test program itself: the Wine server, its services, and whatever
    the tests started. Only this prefix's: the tests of a stage run side by side."""
    wanted = b"WINEPREFIX=" + str(prefix or os.environ["WINEPREFIX"]).encode()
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


# The runs of the test (or subtest) now running, each with a describe(); how long the longest run
# of the test took, and the time limit of the runs.
_runs = []
_longest_run = {"seconds": 0.0, "limit": 0.0}


def record(run):
    """Keeps a run that has started for the evidence of the test now running."""
    _runs.append(run)


def note_duration(seconds, limit):
    """Notes how long a run took, and the limit it was held to, for the test's figure."""
    _longest_run["seconds"] = max(_longest_run["seconds"], seconds)
    _longest_run["limit"] = max(_longest_run["limit"], limit)


def figure(what, seconds, bound, lower=None):
    """Prints a time a test measured, with the bound it is held to (and the lower one, where the
    launcher promises a time)."""
    bounds = "bound %g s" % bound if lower is None else "bounds %g to %g s" % (lower, bound)
    print("\nfigure: %s: %.2f s (%s)" % (what, seconds, bounds), file=sys.stderr, flush=True)


def assert_time(test, what, seconds, bound, lower=None):
    """Asserts a measured time within its bounds, and prints it as a figure."""
    figure(what, seconds, bound, lower)
    if lower is not None:
        test.assertGreaterEqual(seconds, lower, what)
    test.assertLessEqual(seconds, bound, what)


def at_least(promised_s):
    """The lower bound of a time a program promises, as the tests' clocks can show it. Load only
    makes a measured time longer, so such a bound cannot turn flaky."""
    return promised_s - CLOCK_RESOLUTION_S


class _EvidenceResult:
    """A test result that adds the evidence of the test's Wine runs to every failure it gets."""

    def __init__(self, result):
        self._result = result

    def __getattr__(self, name):
        return getattr(self._result, name)

    @staticmethod
    def _with_evidence(error):
        if error is not None and _runs:
            error[1].add_note("\nEvidence of the Wine runs of this test, the last one last:\n" +
                              "\n".join(run.describe() for run in _runs))
        return error

    def addError(self, test, error):
        self._result.addError(test, self._with_evidence(error))

    def addFailure(self, test, error):
        self._result.addFailure(test, self._with_evidence(error))

    def addSubTest(self, test, subtest, error):
        self._result.addSubTest(test, subtest, self._with_evidence(error))


class EvidenceTest(unittest.TestCase):
    """A test whose failures show the evidence of the runs made since it, or its subtest, began;
    it prints how long its longest run took."""

    def run(self, result=None):
        _runs.clear()
        _longest_run.update(seconds=0.0, limit=0.0)
        try:
            if result is None:
                return super().run()
            return super().run(_EvidenceResult(result))
        finally:
            if _longest_run["limit"]:
                figure("the longest Wine run of a test", _longest_run["seconds"],
                       _longest_run["limit"])

    @contextlib.contextmanager
    def subTest(self, *args, **params):
        _runs.clear()
        with super().subTest(*args, **params):
            yield
