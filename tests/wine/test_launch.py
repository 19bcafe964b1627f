"""The real launch.exe with the demo installer: what the installer receives, and the marker."""
import unittest

import demo_installer
import launcher
import prefix
from wine_test import WineTest


class LaunchRun(WineTest):
    def setUp(self):
        super().setUp()
        launcher.remove_marker()

    def test_xp_silent_starts_the_installer_with_the_silent_switches(self):
        prefix.set_version("winxp")
        folder = launcher.stage("e2e")
        run = launcher.run_launch(folder / "launch.exe", ["-s"])

        self.assertEqual(run.code, 0)
        self.assertEqual(demo_installer.command_lines(folder),
                         ['"C:\\e2e\\Setup.exe"' + launcher.SILENT_SUFFIX])
        self.assertEqual(launcher.marker_file().read_bytes(), launcher.MARKER)

    def test_win7_starts_nothing_and_still_writes_the_marker(self):
        prefix.set_version("win7")
        folder = launcher.stage("e2e")
        run = launcher.run_launch(folder / "launch.exe", ["-s"])

        self.assertEqual(run.code, 0)
        self.assertEqual(demo_installer.command_lines(folder), [])
        self.assertEqual(launcher.marker_file().read_bytes(), launcher.MARKER)
        self.assertGreaterEqual(run.seconds, launcher.FINAL_PAUSE_S, "the final pause comes first")


if __name__ == "__main__":
    unittest.main()
