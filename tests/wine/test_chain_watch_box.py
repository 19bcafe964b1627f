"""An installer that shows a box although it was started hidden, and waits for a person, traced by
launchcheck in a real window under a virtual display: the box is named once as waiting for a
person, with what it says, within the set time and a look."""
import unittest

import launchcheck
import prefix
from wine_test import WineTest


class BoxWatched(WineTest):
    shows_windows = True

    def setUp(self):
        super().setUp()
        prefix.set_version("winxp", env=self.env)

    def test_a_box_that_waits_for_a_person_is_named_once(self):
        launchcheck.assert_a_box_waiting_for_a_person_is_named(self, self.env)

    def test_a_hidden_wizard_is_named_and_its_run_ended_on_request(self):
        launchcheck.assert_a_hidden_wizard_is_named(self, self.env)



if __name__ == "__main__":
    unittest.main()
