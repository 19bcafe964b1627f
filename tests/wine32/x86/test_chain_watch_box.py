"""The shipped 32-bit launchcheck.exe's trace on 32-bit Windows, in a real window under a virtual
display: an installer's box that waits for a person is named once as such, with what it says; a
wizard that waits hidden is named as hidden, and its run ended on request; and a start that
failed is the summary's verdict."""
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

    def test_a_hidden_wizard_is_named_and_its_run_ended_on_request(self):
        launchcheck.assert_a_hidden_wizard_is_named(self, self.env)

    def test_a_failed_start_is_the_verdict(self):
        launchcheck.assert_a_failed_start_is_the_verdict(self)


if __name__ == "__main__":
    unittest.main()
