"""The shipped 32-bit launch.exe on the 64-bit editions, where it runs under WOW64: the kinds
that only the 32-bit build can reach. Each run checks what the installer receives, the marker
bytes, the length of c:\\csb.log and the exit code."""
import os
import sys
import unittest
from pathlib import Path

import winerun as w
from test_matrix import os_kind

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "binary"))
from pe_file import PeFile  # noqa: E402

# The helper outlives a few wait passes, which come a second apart.
HELPER_LIFETIME_MS = 4000
# One wait pass and the final pause: at most 3.0 s here, under the test command's load and more
# (the figure the test prints), with room for a pass slowed by emulation.
MAX_MARKER_DELAY_S = 3.0 + 2.0
PREVIOUS_LOG = b"L" * 500


class Wow64Kinds(w.WineTest):
    def setUp(self):
        w.remove_marker()

    def set_version(self, version, kind):
        w.set_version(version)
        self.assertEqual(os_kind(*w.version_record(), wow64=True), kind, version)

    def test_vista_x64_waits_by_tool_help_for_a_64_bit_helper(self):
        self.set_version("vista", 10)
        folder = w.stage("vista64", chain_ms=HELPER_LIFETIME_MS)
        w.MARKER_FILE.write_bytes(PREVIOUS_LOG)

        run = w.run_launch(folder / "launch.exe", ["-s"])

        self.assertEqual(run.code, 0)
        w.assert_handed_over(self, folder)
        self.assertEqual(PeFile(folder / "setup-helper.tmp").magic, 0x20B, "a 64-bit helper")
        self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER + PREVIOUS_LOG[10:])
        w.assert_marker_after_helpers(self, [folder], MAX_MARKER_DELAY_S)

    def test_64_bit_xp_and_2003_start_nothing_and_write_the_marker(self):
        for version, kind in [("winxp64", 7), ("win2003", 8)]:
            with self.subTest(version=version):
                w.remove_marker()
                self.set_version(version, kind)
                folder = w.stage("kind%d" % kind)

                run = w.run_launch(folder / "launch.exe", ["-s"])

                self.assertEqual(run.code, 0)
                self.assertEqual(w.setup_command_lines(folder), [])
                self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER)
                self.assertGreaterEqual(run.seconds, w.FINAL_PAUSE_S, "the final pause comes first")

    def test_xp_waits_by_process_status_for_a_32_bit_chain(self):
        # The process-status library lists 32-bit processes to a 32-bit caller under WOW64, so
        # the wait holds for a 32-bit installer and its 32-bit helper.
        self.set_version("winxp", 5)
        folder = w.stage("xp32", setup=False, chain_ms=HELPER_LIFETIME_MS)
        w.place(os.environ["SETUP32_EXE"], folder / "Setup.exe")

        run = w.run_launch(folder / "launch.exe", ["-s"])

        self.assertEqual(run.code, 0)
        w.assert_handed_over(self, folder)
        self.assertEqual(PeFile(folder / "setup-helper.tmp").magic, 0x10B, "a 32-bit helper")
        self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER)
        w.assert_marker_after_helpers(self, [folder], MAX_MARKER_DELAY_S)


if __name__ == "__main__":
    unittest.main()
