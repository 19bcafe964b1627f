"""The shipped 32-bit launchcheck.exe on 32-bit Windows: its self-test passes with the shipped
launch.exe on the first and the last version that start the installer and on one that starts
nothing, and a 32-bit launcher with a planted fault that needs the process-status library's wait
fails its item; a packager's c:\\csb.log comes back byte for byte. The 64-bit build shows each
version and each planted fault (test_selftest_versions, test_launchcheck), and the shipped
launchcheck.exe killed at each phase and its trace's watch of a chain are shown under WOW64
(wow64/): the same code, whose runs here would only repeat them, through an emulator that makes
every Windows program of this prefix cost two to three times what it costs there."""
import os
import unittest

import launchcheck
import prefix
from wine_test import WineTest

VERSIONS = ["win2k", "vista", "win7"]


class LaunchCheckOn32BitWindows(WineTest):
    def test_the_self_test_passes_with_the_shipped_launcher(self):
        for version in VERSIONS:
            with self.subTest(version=version):
                prefix.set_version(version)

                run = launchcheck.self_test("selftest32", os.environ["LAUNCH_EXE"])

                self.assertEqual(run.code, launchcheck.EXIT_PASSED, run.stdout)
                self.assertEqual(launchcheck.failing(run), [])
                launchcheck.assert_log_put_back(self)

    def test_a_planted_fault_fails_its_item(self):
        prefix.set_version("winxp")
        run = launchcheck.self_test("faulty32", launchcheck.planted_launcher(),
                                    env=launchcheck.planted("nowait"))

        self.assertEqual(run.code, launchcheck.EXIT_FAILED, run.stdout)
        self.assertEqual(launchcheck.failing(run), launchcheck.FAULTS["nowait"])
        launchcheck.assert_log_put_back(self)


if __name__ == "__main__":
    unittest.main()
