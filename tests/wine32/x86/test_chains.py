"""The wait of the shipped launch.exe on 32-bit Windows 2000, XP and Vista, by the process-status
library: a 32-bit Setup.exe hands over to a 32-bit helper ending in .tmp and ends, while an
unrelated 32-bit setup.exe runs beside it. Both hold the wait, and the marker comes after the
last of them ended. The launcher's debug output shows each of them by name and process id, read
through the library's GetModuleBaseNameA."""
import shutil
import sys
import unittest
from pathlib import Path

import winerun as w
from test_matrix import os_kind

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "binary"))
from pe_file import PeFile  # noqa: E402

HELPER_LIFETIME_MS = 3000
UNRELATED_LIFETIME_MS = 5000
# One wait pass (1 s at most) and the final pause (2 s), with room for Wine's and an emulator's
# delays.
MAX_MARKER_DELAY_S = 3.0 + 2.0


class ChainsOn32BitWindows(unittest.TestCase):
    def setUp(self):
        w.remove_marker()

    def test_the_wait_holds_for_the_helper_and_an_unrelated_setup(self):
        for version, kind in [("win2k", 4), ("winxp", 5), ("vista", 9)]:
            with self.subTest(version=version):
                w.remove_marker()
                w.set_version(version)
                self.assertEqual(os_kind(*w.version_record(), wow64=False), kind)
                self.check_chain()

    def check_chain(self):
        other = w.stage("unrelated32", setup=False)
        shutil.copy(w.SETUP_EXE, other / "setup.exe")
        unrelated = w.start_background(other / "setup.exe",
                                       ["--sleep", str(UNRELATED_LIFETIME_MS), "--done"])
        self.addCleanup(unrelated.wait, 120)
        w.wait_for_file(other / "setup-log.txt", 120)
        folder = w.stage("chain32", chain_ms=HELPER_LIFETIME_MS)

        code, lines = w.run_launch_with_debug_output(folder / "launch.exe", ["-s"])

        self.assertEqual(code, 0)
        w.assert_handed_over(self, folder)
        self.assertEqual(PeFile(folder / "setup-helper.tmp").magic, 0x10B, "a 32-bit helper")
        self.assertIn("waits for it by the process-status library", lines[1])

        helper_pid = w.setup_process_ids(folder)[1]
        unrelated_pid = w.setup_process_ids(other)[0]
        waits = " ".join(line for line in lines if ": waiting for " in line)
        self.assertIn("SETUP-HELPER.TMP (pid %d)" % helper_pid, waits)
        self.assertIn("SETUP.EXE (pid %d)" % unrelated_pid, waits)

        self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER)
        w.assert_marker_after_helpers(self, [folder, other], MAX_MARKER_DELAY_S)


if __name__ == "__main__":
    unittest.main()
