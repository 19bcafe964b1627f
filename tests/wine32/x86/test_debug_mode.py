"""Debug mode of the shipped 32-bit launch.exe on 32-bit XP, without the silent switch: in a real
window under a virtual display, the "Run" box holds the start of the installer, whose command
line is only its quoted path, and the "msg" box with "finish" holds the marker."""
# prefix: --no-keepalive
# (the test starts it itself, with the display)
import unittest

import test_debug_boxes


class DebugBoxesOn32BitXp(test_debug_boxes.DebugBoxes):
    switches = ["-dbg"]
    expected_suffix = ""


if __name__ == "__main__":
    unittest.main()
