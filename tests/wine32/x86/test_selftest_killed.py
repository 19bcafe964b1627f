"""The shipped 32-bit launchcheck.exe on 32-bit Windows, killed at each phase of a self-test with
the shipped launch.exe, with a packager's c:\\csb.log and without one: its next start puts
everything back. A program of its own, beside the self-test's: through an emulator the two take
longest of the stage."""
import unittest

import launchcheck
import prefix
from wine_test import WineTest


class LaunchCheckKilledOn32BitWindows(WineTest):
    def test_killed_at_each_phase_the_next_start_puts_everything_back(self):
        prefix.set_version("winxp")
        launchcheck.kill_at_each_phase(self, b"a packager's own log\r\n")


if __name__ == "__main__":
    unittest.main()
