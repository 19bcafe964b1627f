"""The shipped 32-bit launch.exe on the 64-bit editions, where it runs under WOW64: the kinds
that only the 32-bit build can reach. Each run checks what the installer receives, the marker
bytes, the length of c:\\csb.log and the exit code."""
import os
import unittest

import demo_installer
import launcher
import pe_file
import prefix
import probes
import wine
from launcher import Kind
from wine_test import WineTest

PREVIOUS_LOG = b"L" * 500


class Wow64Kinds(WineTest):
    def setUp(self):
        super().setUp()
        launcher.remove_marker()

    def set_version(self, version, kind):
        prefix.set_version(version)
        self.assertEqual(launcher.os_kind(*probes.version_record(), wow64=True), kind, version)

    def test_vista_x64_waits_by_tool_help_for_a_64_bit_helper(self):
        self.set_version("vista", Kind.OS_VISTA_X64)
        folder = launcher.stage("vista64", chain_ms=launcher.LONG_CHAIN_MS)
        launcher.put_log(PREVIOUS_LOG)

        run = launcher.run_launch(folder / "launch.exe", ["-s"])

        self.assertEqual(run.code, 0)
        launcher.assert_handed_over(self, folder)
        launcher.assert_helper_width(self, folder, pe_file.PE32_PLUS)
        launcher.assert_marked(self, PREVIOUS_LOG)
        launcher.assert_marker_after_helpers(self, [folder])

    def test_64_bit_xp_and_2003_start_nothing_and_write_the_marker(self):
        for version, kind in [("winxp64", Kind.OS_WINXP_X64), ("win2003", Kind.OS_WIN2003_X64)]:
            with self.subTest(version=version):
                launcher.remove_marker()
                self.set_version(version, kind)
                folder = launcher.stage("kind%d" % kind)

                run = launcher.run_launch(folder / "launch.exe", ["-s"])

                self.assertEqual(run.code, 0)
                self.assertEqual(demo_installer.command_lines(folder), [])
                self.assertEqual(launcher.marker_file().read_bytes(), launcher.MARKER)
                self.assertGreaterEqual(run.seconds, launcher.FINAL_PAUSE_S,
                                        "the final pause comes first")

    def test_xp_waits_by_process_status_for_a_32_bit_chain(self):
        # The process-status library lists 32-bit processes to a 32-bit caller under WOW64, so
        # the wait holds for a 32-bit installer and its 32-bit helper.
        self.set_version("winxp", Kind.OS_WINXP)
        folder = launcher.stage("xp32", setup=False, chain_ms=launcher.LONG_CHAIN_MS)
        wine.place(os.environ["SETUP32_EXE"], folder / "Setup.exe")

        run = launcher.run_launch(folder / "launch.exe", ["-s"])

        self.assertEqual(run.code, 0)
        launcher.assert_handed_over(self, folder)
        launcher.assert_helper_width(self, folder, pe_file.PE32)
        self.assertEqual(launcher.marker_file().read_bytes(), launcher.MARKER)
        launcher.assert_marker_after_helpers(self, [folder])


if __name__ == "__main__":
    unittest.main()
