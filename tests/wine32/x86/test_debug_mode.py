"""Debug mode of the shipped 32-bit launch.exe on 32-bit XP, without the silent switch: in a real
window under a virtual display, the "Run" box holds the start of the installer, whose command
line is only its quoted path, and the "msg" box with "finish" holds the marker."""
import unittest

import launcher
import prefix
from wine_test import WineTest


class DebugBoxesOn32BitXp(WineTest):
    shows_windows = True

    def setUp(self):
        super().setUp()
        prefix.set_version("winxp", env=self.env)

    def test_run_box_before_the_launch_and_msg_box_before_the_marker(self):
        launcher.assert_debug_boxes_hold_the_run(self, ["-dbg"], self.env)


if __name__ == "__main__":
    unittest.main()
