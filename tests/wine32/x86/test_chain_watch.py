"""The shipped 32-bit launchcheck.exe's trace on 32-bit Windows watches the whole chain: a program
of another name that outlives the marker is named as not waited for, a program started outside
the chain is listed apart, and a helper that lives less than a look is at most counted."""
import unittest

import launchcheck
import prefix
from wine_test import WineTest


class ChainWatchedOn32BitWindows(WineTest):
    def test_what_outlives_the_marker_and_what_starts_outside_the_chain_are_named(self):
        prefix.set_version("winxp")
        launchcheck.assert_the_chain_as_watched(self)


if __name__ == "__main__":
    unittest.main()
