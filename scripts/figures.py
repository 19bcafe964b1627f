#!/usr/bin/env python3
"""The times the Wine tests measured against their bounds, gathered from the logs of test runs:
for each kind of figure, how many, the median and the largest, the bound, and the room the
largest leaves under it. Printed, never judged.

  scripts/figures.py [LOG...]    default: the last test logs of build/win64 and build/win32

Each Wine test prints its figures ("figure: WHAT: SECONDS s (bound BOUND s)"); ctest keeps them
in Testing/Temporary/LastTest.log. Run the test command several times and keep those logs to
see the spread under its own load.
"""
import re
import statistics
import sys
from collections import defaultdict
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FIGURE = re.compile(r"figure: (.+?): ([0-9.]+) m?s \(bound ([0-9.]+) m?s\)")
UNITS = re.compile(r"figure: .+?: [0-9.]+ (m?s) ")


def main():
    logs = [Path(arg) for arg in sys.argv[1:]] or [
        ROOT / "build" / preset / "Testing" / "Temporary" / "LastTest.log"
        for preset in ("win64", "win32")]
    figures = defaultdict(list)
    for log in logs:
        for line in log.read_text("latin-1").splitlines():
            match = FIGURE.search(line)
            if match:
                scale = 1000.0 if UNITS.search(line).group(1) == "ms" else 1.0
                what, value, bound = match.group(1), float(match.group(2)), float(match.group(3))
                figures[what, bound / scale].append(value / scale)
    print("%-50s %5s %8s %8s %8s %8s" % ("figure", "count", "median", "largest", "bound",
                                         "room"))
    for (what, bound), values in sorted(figures.items()):
        largest = max(values)
        print("%-50s %5d %7.2fs %7.2fs %7.1fs %7.1fs" % (
            what[:50], len(values), statistics.median(values), largest, bound, bound - largest))


if __name__ == "__main__":
    main()
