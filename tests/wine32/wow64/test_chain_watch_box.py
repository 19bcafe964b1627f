"""The shipped 32-bit launchcheck.exe's trace on 64-bit Windows, under WOW64, in a real window
under a virtual display: an installer that honours the hidden start with its wizard, which waits
for a person where no one can see it, is named as such, its engine's window of no size is not,
and the run is ended on request."""
import unittest

import launchcheck
import prefix
from wine_test import WineTest


class BoxWatchedUnderWow64(WineTest):
    shows_windows = True

    def setUp(self):
        super().setUp()
        prefix.set_version("winxp", env=self.env)

    def test_a_hidden_wizard_is_named_and_its_run_ended_on_request(self):
        launchcheck.assert_a_hidden_wizard_is_named(self, self.env)


if __name__ == "__main__":
    unittest.main()
