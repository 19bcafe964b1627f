"""The launcher's debug output as a debugger or viewer sees it on a machine nobody sits at: which
Windows it found, what it started, who held the wait, and the marker."""
import unittest

import demo_installer
import evidence
import launcher
import prefix
import probes
from launcher import Kind
from wine_test import WineTest

MARKER_WRITTEN = "marker written: 10 bytes at the start of c:\\csb.log"


class DebugOutput(WineTest):
    def setUp(self):
        super().setUp()
        launcher.remove_marker()

    def test_a_chain_on_xp_names_the_helper_that_holds_the_wait(self):
        prefix.set_version("winxp")
        folder = launcher.stage("debugout", chain_ms=launcher.SHORT_CHAIN_MS)

        run = launcher.run_launch(folder / "launch.exe", ["-s"], debug_output=True)

        self.assertEqual(run.code, 0)
        lines = launcher.debug_lines(run)
        # The helper must still run at the first pass for the pass to name it.
        self.assertTrue(lines[4].startswith("pass 1: waiting for "), lines)
        launcher.assert_launcher_timing(self, run)
        setup_pid, helper_pid = demo_installer.process_ids(folder)[:2]
        self.assertEqual(lines[:4], [
            "Windows 5.1, product type 1: kind %d (Windows XP)" % Kind.OS_WINXP,
            "kind %d starts the installer and waits for it by the process-status library"
            % Kind.OS_WINXP,
            'starting "C:\\debugout\\Setup.exe"' + launcher.SILENT_SUFFIX,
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
        # Every one of them is of the other kind.
        for version, told in [("win7", None), ("win10", (10, 0))]:
            with self.subTest(version=version):
                launcher.remove_marker()
                prefix.set_version(version)
                major, minor, product_type = probes.version_record()
                if told is not None:
                    self.assertEqual((major, minor), (6, 2), "a program without a manifest")
                    major, minor = told
                self.assertEqual(launcher.os_kind(major, minor, product_type, wow64=False),
                                 Kind.OS_OTHER)
                folder = launcher.stage("debugout")

                run = launcher.run_launch(folder / "launch.exe", ["-s"], debug_output=True)

                self.assertEqual(run.code, 0)
                evidence.assert_time(
                    self, "the version's line to the marker, nothing started",
                    launcher.seconds_to(run, "marker") - launcher.seconds_to(run, "Windows "),
                    launcher.FINAL_PAUSE_S + launcher.PASS_ROOM_S,
                    evidence.at_least(launcher.FINAL_PAUSE_S))
                self.assertEqual(launcher.debug_lines(run), [
                    "Windows %d.%d, product type %d: kind %d (other Windows)"
                    % (major, minor, product_type, Kind.OS_OTHER),
                    "kind %d starts no installer: only the pause and the marker follow"
                    % Kind.OS_OTHER,
                    MARKER_WRITTEN])
                self.assertEqual(demo_installer.command_lines(folder), [])


if __name__ == "__main__":
    unittest.main()
