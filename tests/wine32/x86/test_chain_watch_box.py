"""The shipped 32-bit launchcheck.exe's trace on 32-bit Windows, in a real window under a virtual
display: an installer's box that waits for a person is named once as such, with what it says."""
import unittest

import launchcheck
import prefix
from wine_test import WineTest


class BoxWatchedOn32BitWindows(WineTest):
    shows_windows = True

    def setUp(self):
        super().setUp()
        prefix.set_version("winxp", env=self.env)

    def test_a_box_that_waits_for_a_person_is_named_once(self):
        launchcheck.assert_a_box_waiting_for_a_person_is_named(self, self.env)


if __name__ == "__main__":
    unittest.main()
