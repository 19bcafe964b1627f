#!/usr/bin/env python3
"""The times the Wine tests measured against their bounds, gathered from the logs of test runs:
for each kind of figure, how many, the smallest, the median and the largest, the bounds, and the
room the extremes leave inside them. Printed, never judged: the test command prints it at its
end, so that a figure that moved shows in a green run too.

  scripts/figures.py [LOG...]    default: the last test logs of build/win64 and build/win32

Each Wine test prints its figures ("figure: WHAT: SECONDS s (bound BOUND s)", or "(bounds LOWER
to BOUND s)" where the launcher promises a time); ctest keeps them in
Testing/Temporary/LastTest.log. Run the test command several times and keep those logs to see
the spread under its own load.
"""
import re
import statistics
import sys
from collections import defaultdict
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FIGURE = re.compile(r"figure: (.+?): ([0-9.]+) m?s \((?:bounds ([0-9.]+) to |bound )([0-9.]+) m?s\)")
UNITS = re.compile(r"figure: .+?: [0-9.]+ (m?s) ")


def main():
    logs = [Path(arg) for arg in sys.argv[1:]] or [
        ROOT / "build" / preset / "Testing" / "Temporary" / "LastTest.log"
        for preset in ("win64", "win32")]
    figures = defaultdict(list)
    for log in logs:
        if not log.exists():
            print("no test log at %s" % log)
            continue
        for line in log.read_text("latin-1").splitlines():
            match = FIGURE.search(line)
            if match:
                scale = 1000.0 if UNITS.search(line).group(1) == "ms" else 1.0
                what, value = match.group(1), float(match.group(2)) / scale
                lower = float(match.group(3)) / scale if match.group(3) else None
                figures[what, lower, float(match.group(4)) / scale].append(value)
    print("%-52s %5s %8s %8s %8s %15s %15s" % ("figure", "count", "smallest", "median",
                                               "largest", "bounds", "room below/above"))
    for (what, lower, bound), values in sorted(figures.items(), key=lambda item: item[0][0]):
        smallest, largest = min(values), max(values)
        bounds = "%g to %g s" % (lower, bound) if lower is not None else "below %g s" % bound
        below = "%.2fs" % (smallest - lower) if lower is not None else "-"
        print("%-52s %5d %7.2fs %7.2fs %7.2fs %15s %7s/%6.2fs" % (
            what[:52], len(values), smallest, statistics.median(values), largest, bounds, below,
            bound - largest))


if __name__ == "__main__":
    main()
