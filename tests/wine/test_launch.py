"""The real launch.exe with the demo installer: what the installer receives, and the marker."""
import unittest

import winerun as w


class LaunchRun(w.WineTest):
    def setUp(self):
        w.remove_marker()

    def test_xp_silent_starts_the_installer_with_the_silent_switches(self):
        w.set_version("winxp")
        folder = w.stage("e2e")
        run = w.run_launch(folder / "launch.exe", ["-s"])

        self.assertEqual(run.code, 0)
        self.assertEqual(w.setup_command_lines(folder),
                         ['"C:\\e2e\\Setup.exe"' + w.SILENT_SUFFIX])
        self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER)

    def test_win7_starts_nothing_and_still_writes_the_marker(self):
        w.set_version("win7")
        folder = w.stage("e2e")
        run = w.run_launch(folder / "launch.exe", ["-s"])

        self.assertEqual(run.code, 0)
        self.assertEqual(w.setup_command_lines(folder), [])
        self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER)
        self.assertGreaterEqual(run.seconds, w.FINAL_PAUSE_S, "the final pause comes first")


if __name__ == "__main__":
    unittest.main()
