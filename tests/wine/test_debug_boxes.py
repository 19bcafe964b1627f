"""Debug mode in a real window: under a virtual display the "Run" box holds the launch until it
is closed, and the "msg" box holds the marker until it is closed; each has an OK button and no
other."""
import unittest

import launcher
import prefix
from wine_test import WineTest


class DebugBoxes(WineTest):
    shows_windows = True

    def setUp(self):
        super().setUp()
        prefix.set_version("winxp", env=self.env)

    def test_run_box_before_the_launch_and_msg_box_before_the_marker(self):
        launcher.assert_debug_boxes_hold_the_run(self, ["-s", "-dbg"], self.env)


if __name__ == "__main__":
    unittest.main()
