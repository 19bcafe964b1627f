"""The shipped 32-bit launchcheck.exe on 32-bit Windows: its self-test passes with the shipped
launch.exe on the versions that start the installer and on one that starts nothing, and a 32-bit
launcher with a planted fault fails its item; a packager's c:\\csb.log comes back byte for
byte."""
import os
import unittest

import launchcheck_runs as lc
import winerun as w

VERSIONS = ["win2k", "winxp", "vista", "win7"]
# Two of the faults, where one of them needs a wait by the process-status library.
PLANTED = ["nowait", "bytes"]


class LaunchCheckOn32BitWindows(w.WineTest):
    def test_the_self_test_passes_with_the_shipped_launcher(self):
        for version in VERSIONS:
            with self.subTest(version=version):
                w.set_version(version)

                run = lc.self_test("selftest32", w.LAUNCH_EXE)

                self.assertEqual(run.code, 0, run.stdout)
                self.assertEqual(lc.failing(run), [])
                self.assertEqual(w.MARKER_FILE.read_bytes(), lc.PACKAGERS_LOG)

    def test_a_planted_fault_fails_its_item(self):
        w.set_version("winxp")
        for fault in PLANTED:
            with self.subTest(fault=fault):
                run = lc.self_test("faulty32", os.environ["PLANTED_FAULTS"],
                                   env=w.wine_env(LAUNCH_PLANTED_FAULT=fault))

                self.assertEqual(run.code, 1, run.stdout)
                self.assertEqual(lc.failing(run), lc.FAULTS[fault])
                self.assertEqual(w.MARKER_FILE.read_bytes(), lc.PACKAGERS_LOG)


if __name__ == "__main__":
    unittest.main()
