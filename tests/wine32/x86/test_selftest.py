"""The shipped 32-bit launchcheck.exe on 32-bit Windows: its self-test passes with the shipped
launch.exe on the versions that start the installer and on one that starts nothing, and a 32-bit
launcher with a planted fault fails its item; a packager's c:\\csb.log comes back byte for
byte, also after launchcheck is killed at each phase of its run and started again."""
import os
import unittest

import launchcheck
import prefix
from wine_test import WineTest

VERSIONS = ["win2k", "winxp", "vista", "win7"]
# Two of the faults, where one of them needs a wait by the process-status library.
PLANTED = ["nowait", "bytes"]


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
        for fault in PLANTED:
            with self.subTest(fault=fault):
                run = launchcheck.self_test("faulty32", launchcheck.planted_launcher(),
                                            env=launchcheck.planted(fault))

                self.assertEqual(run.code, launchcheck.EXIT_FAILED, run.stdout)
                self.assertEqual(launchcheck.failing(run), launchcheck.FAULTS[fault])
                launchcheck.assert_log_put_back(self)

    def test_killed_at_each_phase_the_next_start_puts_everything_back(self):
        prefix.set_version("winxp")
        for index, phase in enumerate(launchcheck.PHASES):
            previous = None if index % 2 else b"a packager's own log\r\n"
            with self.subTest(phase=phase, log="none" if previous is None else "present"):
                launchcheck.kill_at(self, phase, previous)


if __name__ == "__main__":
    unittest.main()
