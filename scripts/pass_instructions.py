#!/usr/bin/env python3
"""Instructions per wait pass, counted by callgrind: figures that do not move with the machine's
load, as the benchmark's times do. Printed, never judged.

  scripts/pass_instructions.py [BENCH...]

runs each wait-pass benchmark binary (build/bench/bench/launch_wait_bench unless others are
named, such as one built from an earlier version) under callgrind, counting only inside
WaitForSetup, and prints the instructions of one pass over 1,024 processes by each method.
Build it first: cmake --preset bench && cmake --build --preset bench
"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DEFAULT_BENCH = ROOT / "build/bench/bench/launch_wait_bench"
CASES = ["ProcessStatusPass/1024", "ToolhelpPass/1024"]


def counted(bench, case, min_time):
    """(instructions inside WaitForSetup, calls of it) in one run of a benchmark case."""
    with tempfile.TemporaryDirectory() as scratch:
        out = Path(scratch) / "callgrind.out"
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=%s" % out,
                        "--toggle-collect=WaitForSetup*", str(bench),
                        "--benchmark_filter=^%s$" % case, "--benchmark_min_time=%s" % min_time],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        names, callee, calls, total = {}, "", 0, 0
        for line in out.read_text().splitlines():
            named = re.match(r"(c?fn)=\((\d+)\)(?: (.*))?$", line)
            if named:
                kind, index, name = named.groups()
                names[index] = name or names.get(index, "")
                if kind == "cfn":
                    callee = names[index]
            elif line.startswith("calls=") and callee.startswith("WaitForSetup"):
                calls += int(line.split("=")[1].split()[0])
            elif line.startswith(("totals:", "summary:")):
                total = int(line.split()[1])
        return total, calls


def instructions_per_pass(bench, case):
    """The cost of one more pass: two runs of different lengths, so that what happens once per
    run (the first snapshot building the simulated table, say) drops out."""
    short_total, short_calls = counted(bench, case, 0.05)
    long_total, long_calls = counted(bench, case, 0.5)
    return (long_total - short_total) / (long_calls - short_calls)


def main():
    benches = sys.argv[1:] or [DEFAULT_BENCH]
    print("instructions per wait pass over 1,024 processes (callgrind, inside WaitForSetup):")
    for bench in benches:
        figures = ", ".join("%s %.0f" % (case.split("/")[0], instructions_per_pass(bench, case))
                            for case in CASES)
        print("  %s: %s" % (bench, figures))


if __name__ == "__main__":
    main()
