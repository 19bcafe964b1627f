#!/usr/bin/env python3
"""Where the test command's time goes: runs scripts/test.sh (with the presets given) and prints,
for each test, its time as ctest tells it and the processor time of everything it ran (its Wine
server, its emulator and every Windows program included), then the processor time of each preset's
tests together and of the rest (the builds, the slip table's check, ctest itself).

  sudo scripts/measure_tests.py [PRESET...]

Each process that ctest starts for a test is moved, as soon as it is seen (the process list is
read every 20 ms), into a control group of its own, which everything it starts after that joins;
what a test runs in its first few milliseconds stays with the rest. Needs root and the processor
accounting of control groups (version 1's cpuacct, or version 2). A benchmark: it judges nothing.
"""
import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


class Groups:
    """Control groups under one parent of this run's own, version 1 (cpuacct) or 2."""

    def __init__(self):
        v1 = Path("/sys/fs/cgroup/cpuacct")
        self.v2 = not (v1 / "cpuacct.usage").exists()
        base = Path("/sys/fs/cgroup") if self.v2 else v1
        self.parent = base / ("launch-measure-%d" % os.getpid())
        self.parent.mkdir()

    def make(self, name):
        group = self.parent / re.sub(r"[^A-Za-z0-9_.:-]", "_", name)[:200]
        group.mkdir(exist_ok=True)
        return group

    def join(self, group, pid):
        try:
            (group / "cgroup.procs").write_text(str(pid))
            return True
        except OSError:
            return False  # it has ended already

    def seconds(self, group):
        if self.v2:
            stat = dict(line.split() for line in (group / "cpu.stat").read_text().splitlines())
            return int(stat["usage_usec"]) / 1e6
        return int((group / "cpuacct.usage").read_text()) / 1e9

    def remove(self):
        # A group can go once nothing runs in it: what a test left running is moved out first.
        top = self.parent.parent
        for group in [*self.parent.iterdir(), self.parent]:
            if not group.is_dir():
                continue
            for pid in (group / "cgroup.procs").read_text().split():
                self.join(top, pid)
            if group != self.parent:
                group.rmdir()
        self.parent.rmdir()


def parent_of(pid):
    """The parent pid of a process, or None once it has ended."""
    try:
        return int(Path("/proc/%d/stat" % pid).read_text().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def process(pid):
    """(parent pid, command line, environment) of a process, or None once it has ended."""
    parent = parent_of(pid)
    try:
        command = Path("/proc/%d/cmdline" % pid).read_bytes().split(b"\0")
        environ = Path("/proc/%d/environ" % pid).read_bytes().split(b"\0")
    except OSError:
        return None
    if parent is None:
        return None
    env = dict(item.decode("latin-1").split("=", 1) for item in environ if b"=" in item)
    return parent, [part.decode("latin-1") for part in command if part], env


def test_name(command, env):
    """The name of the test a process ctest started runs, from its command line."""
    script = [index for index, part in enumerate(command) if part.endswith("prefix.py")]
    if script and len(command) > script[0] + 2:
        verb, path = command[script[0] + 1], command[script[0] + 2]
        return "prefix.py %s %s" % (verb, Path(path).name)
    if "WINEPREFIX" in env:
        return Path(env["WINEPREFIX"]).name  # a Wine test's prefix is named after it
    if "unittest" in command:
        return command[-1]
    return " ".join(Path(part).name if "/" in part else part for part in command)[:80]


def descendants(pid):
    """The processes that pid started, and theirs, running now."""
    children = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            children.setdefault(parent_of(int(entry.name)), []).append(int(entry.name))
    found, waiting = [], list(children.get(pid, []))
    while waiting:
        child = waiting.pop()
        found.append(child)
        waiting.extend(children.get(child, []))
    return found


def is_ctest(pid):
    try:
        return Path("/proc/%d/comm" % pid).read_text().strip() == "ctest"
    except OSError:
        return False


def main():
    groups = Groups()
    everything = groups.make("everything")
    started = time.monotonic()
    log = tempfile.TemporaryFile("w+")
    run = subprocess.Popen([str(ROOT / "scripts/test.sh"), *sys.argv[1:]], cwd=ROOT,
                           stdout=log, stderr=subprocess.STDOUT,
                           preexec_fn=lambda: groups.join(everything, os.getpid()))
    tests = {}  # name -> group
    seen = set()
    while run.poll() is None:
        running = {int(entry.name) for entry in Path("/proc").iterdir() if entry.name.isdigit()}
        # A process that has ended is forgotten: the run starts more processes than there are
        # process ids (32,768 here), and a test whose first process got the id of one read
        # before would never be read, and its time would go to the rest.
        seen &= running
        for pid in running - seen:
            found = process(pid)
            # A child of ctest that has not yet started its test's program is read again, and so
            # is one caught within its exec, whose command line reads empty for that moment.
            if found is None or not found[1] or Path(found[1][0]).name == "ctest":
                continue
            # Each process is read once: the list is read often, and reading it is not free.
            seen.add(pid)
            # Asked of each new process when it is read: a list of ctest's processes made before
            # would miss the first tests of a ctest started since, whose processes would then
            # never be read again.
            if not is_ctest(found[0]):
                continue
            name = test_name(found[1], found[2])
            tests.setdefault(name, groups.make(name))
            # What it started before it was read goes with it: reading the new processes of the
            # run's busiest moments takes a while, and by then a fuzzer's script can have
            # started its fuzzer, which was read first, as no test's.
            for member in [pid, *descendants(pid)]:
                groups.join(tests[name], member)
        time.sleep(0.02)
    log.seek(0)
    output = log.read()
    wall = time.monotonic() - started
    sys.stdout.write(output)

    times = {}
    for line in output.splitlines():
        match = re.search(r"Test +#\d+: (\S+) .*?(Passed|Failed|\*\*\*\S+).*?([\d.]+) sec", line)
        if match:
            times[match.group(1)] = float(match.group(3))
    rest = groups.seconds(everything)
    in_tests = 0.0
    rows = []
    for name, group in tests.items():
        used = groups.seconds(group)
        in_tests += used
        rows.append((used, name))
    print("\n=== processor time per test (s), the most first; ctest's time beside it where known")
    for used, name in sorted(rows, reverse=True):
        print("%8.1f  %-48s %s" % (used, name, "%.1f s" % times[name] if name in times else ""))
    total = rest + in_tests
    print("processor time of the whole run: %.1f s in %.1f s (%.2f processors busy on average)"
          % (total, wall, total / wall))
    print("  in tests %.1f s; the rest (builds, the slip table's check, ctest) %.1f s"
          % (in_tests, rest))
    groups.remove()
    return run.returncode


if __name__ == "__main__":
    sys.exit(main())
