"""Runs one Windows program under Wine in a prefix of its own, for a test that is no Python script
(the contract tests): prints its evidence and ends with 0 exactly when Windows gave exit code 0.

  run_program.py PROGRAM [ARGUMENT...]

As every Wine test, it makes its prefix (WINEPREFIX) a copy of its stage's template
(WINE_TEMPLATE) first. With LAUNCH_PROGRAM_DISPLAY=1 the program runs on a virtual display of its
own, where its windows show (the prefix's keep-alive program starts on it first: the first Wine
program to need the desktop sets it up).
"""
import os
import sys
from pathlib import Path

import display
import prefix
import wine


class _CleanUps:
    """What the display needs of a test: somewhere to leave what ends it."""

    def __init__(self):
        self.calls = []

    def addCleanup(self, function, *args):  # noqa: N802 (unittest's name)
        self.calls.append((function, args))

    def run(self):
        while self.calls:
            function, args = self.calls.pop()
            function(*args)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    clean_ups = _CleanUps()
    env = None
    settings = {}
    if os.environ.get("LAUNCH_PROGRAM_DISPLAY") == "1":
        env = display.start(clean_ups)
        settings = {"DISPLAY": env["DISPLAY"]}
    try:
        prefix.make_for_test(settings, keepalive=True)
        done = wine.run([Path(arg) if os.sep in arg else arg for arg in sys.argv[1:]], env)
        print(done.stdout + done.stderr + done.describe(), flush=True)
    finally:
        prefix.end(wine.prefix_path())
        clean_ups.run()
    sys.exit(0 if done.code == 0 else 1)


if __name__ == "__main__":
    main()
