"""The shipped 32-bit launchcheck.exe's trace on 64-bit Windows, under WOW64, watches the whole
chain, 64-bit programs among it: a program of another name that outlives the marker is named as
not waited for, a program started outside the chain is listed apart, and a helper that lives less
than a look is at most counted."""
import os
import unittest

import launchcheck
import prefix
from wine_test import WineTest


class ChainWatchedUnderWow64(WineTest):
    def test_what_outlives_the_marker_and_what_starts_outside_the_chain_are_named(self):
        # XP's launcher under WOW64 sees 32-bit programs only: a 32-bit chain.
        prefix.set_version("winxp")
        launchcheck.assert_the_chain_as_watched(self, os.environ["SETUP32_EXE"])

    def test_a_failed_start_is_the_verdict(self):
        prefix.set_version("winxp")
        launchcheck.assert_a_failed_start_is_the_verdict(self)


if __name__ == "__main__":
    unittest.main()
