"""The launcher's debug output as a debugger or viewer sees it on a machine nobody sits at: which
Windows it found, what it started, who held the wait, and the marker."""
import unittest

import winerun as w
from test_matrix import os_kind

# The helper outlives the first pass, which comes about 1.1 s after the start of the installer
# here under the test command's load (the figure this test prints).
HELPER_LIFETIME_MS = 3000
MARKER_WRITTEN = "marker written: 10 bytes at the start of c:\\csb.log"


class DebugOutput(w.WineTest):
    def setUp(self):
        w.remove_marker()

    def test_a_chain_on_xp_names_the_helper_that_holds_the_wait(self):
        w.set_version("winxp")
        folder = w.stage("debugout", chain_ms=HELPER_LIFETIME_MS)

        run = w.run_launch(folder / "launch.exe", ["-s"], debug_output=True)

        self.assertEqual(run.code, 0)
        lines = run.debug_lines
        # The helper must still run at the first pass for the pass to name it.
        self.assertTrue(lines[4].startswith("pass 1: waiting for "), lines)
        w.assert_launcher_timing(self, run)
        setup_pid, helper_pid = w.setup_process_ids(folder)[:2]
        self.assertEqual(lines[:4], [
            "Windows 5.1, product type 1: kind 5 (Windows XP)",
            "kind 5 starts the installer and waits for it by the process-status library",
            'starting "C:\\debugout\\Setup.exe"' + w.SILENT_SUFFIX,
            "WinExec returned 33: the installer started"])
        waits = [line for line in lines if ": waiting for " in line]
        self.assertTrue(waits, lines)
        self.assertIn("SETUP-HELPER.TMP (pid %d)" % helper_pid, waits[-1])
        self.assertNotIn("pid %d" % setup_pid, waits[-1], "Setup.exe ended before its helper")
        self.assertRegex(lines[-2], r"^pass (\d+): no installer process left, the wait took \1 passes$")
        self.assertEqual(lines[-1], MARKER_WRITTEN)

    def test_later_windows_start_nothing_and_are_told_their_own_version(self):
        # Windows 8.1 and later tell a program 6.2 unless its manifest names them: the version
        # probe, which has no manifest, is told 6.2 under the Windows 10 setting, launch.exe 10.0.
        # Every one of them is kind 0.
        for version, told in [("win7", None), ("win10", (10, 0))]:
            with self.subTest(version=version):
                w.remove_marker()
                w.set_version(version)
                major, minor, product_type = w.version_record()
                if told is not None:
                    self.assertEqual((major, minor), (6, 2), "a program without a manifest")
                    major, minor = told
                self.assertEqual(os_kind(major, minor, product_type, wow64=False), 0)
                folder = w.stage("debugout")

                run = w.run_launch(folder / "launch.exe", ["-s"], debug_output=True)

                self.assertEqual(run.code, 0)
                w.assert_time(self, "the version's line to the marker, nothing started",
                              run.seconds_to("marker") - run.seconds_to("Windows "),
                              w.FINAL_PAUSE_S + w.PASS_ROOM_S, w.at_least(w.FINAL_PAUSE_S))
                self.assertEqual(run.debug_lines, [
                    "Windows %d.%d, product type %d: kind 0 (other Windows)"
                    % (major, minor, product_type),
                    "kind 0 starts no installer: only the pause and the marker follow",
                    MARKER_WRITTEN])
                self.assertEqual(w.setup_command_lines(folder), [])


if __name__ == "__main__":
    unittest.main()
