"""Runs one Windows program under Wine in a prefix of its own, for a test that is no Python script
(the contract tests): prints its evidence and ends with 0 exactly when Windows gave exit code 0.

  run_program.py PROGRAM [ARGUMENT...]

As every Wine test, it makes its prefix (WINEPREFIX) a copy of its stage's template
(WINE_TEMPLATE) first.
"""
import os
import sys
from pathlib import Path

import prefix
import wine


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    prefix.make_for_test({}, keepalive=True)
    done = wine.run([Path(arg) if os.sep in arg else arg for arg in sys.argv[1:]])
    print(done.stdout + done.stderr + done.describe(), flush=True)
    sys.exit(0 if done.code == 0 else 1)


if __name__ == "__main__":
    main()
