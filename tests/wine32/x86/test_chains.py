"""The wait of the shipped launch.exe on 32-bit Windows 2000, XP and Vista, by the process-status
library: a 32-bit Setup.exe hands over to a 32-bit helper ending in .tmp and ends, while an
unrelated 32-bit setup.exe runs beside it until the launcher has seen it. Both hold the wait,
and the marker comes after the last of them ended. The launcher's debug output shows each of
them by name and process id, read through the library's GetModuleBaseNameA."""
import sys
import unittest
from pathlib import Path

import winerun as w
from test_matrix import os_kind

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "binary"))
from pe_file import PeFile  # noqa: E402

# The helper lives through at least one pass: the first comes about 1.2 s after the installer's
# start here, through qemu and under load (the figure the test prints).
HELPER_LIFETIME_MS = 3000
# One wait pass (1 s at most) and the final pause (2 s), with room for Wine's and an emulator's
# delays: at most 3.0 s here, through qemu and under load (the figure the test prints).
MAX_MARKER_DELAY_S = 3.0 + 2.0


class ChainsOn32BitWindows(w.WineTest):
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
        w.place(w.SETUP_EXE, other / "setup.exe")
        # The unrelated setup.exe lives until the launcher has named it as a process it waits
        # for, however long the launcher took to start.
        release = other / "release.txt"
        unrelated = w.start([other / "setup.exe", "--until", release, "--done"])
        self.addCleanup(unrelated.wait)
        unrelated_pid = w.wait_for_setup_record(other)[0]
        folder = w.stage("chain32", chain_ms=HELPER_LIFETIME_MS)

        launcher = w.start([folder / "launch.exe", "-s"], w.debug_output_env())
        launcher.wait_for_output("SETUP.EXE (pid %d)" % unrelated_pid)
        release.write_text("")
        run = launcher.wait()

        self.assertEqual(run.code, 0)
        lines = run.debug_lines
        w.assert_launcher_timing(self, run)
        w.assert_handed_over(self, folder)
        self.assertEqual(PeFile(folder / "setup-helper.tmp").magic, 0x10B, "a 32-bit helper")
        self.assertIn("waits for it by the process-status library", lines[1])

        helper_pid = w.setup_process_ids(folder)[1]
        waits = " ".join(line for line in lines if ": waiting for " in line)
        self.assertIn("SETUP-HELPER.TMP (pid %d)" % helper_pid, waits)
        self.assertIn("SETUP.EXE (pid %d)" % unrelated_pid, waits)

        self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER)
        w.assert_marker_after_helpers(self, [folder, other], MAX_MARKER_DELAY_S)


if __name__ == "__main__":
    unittest.main()
