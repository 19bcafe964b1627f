"""The shipped 32-bit launchcheck.exe on 64-bit Windows, where it and the launcher run under
WOW64: it reads the kinds only such a launcher reaches (64-bit Vista, XP and Server 2003) on its
own, and its self-test passes with the shipped launch.exe on each; killed at each phase of its
run, its next start puts everything back."""
import os
import unittest

import launchcheck
import prefix
from launcher import Kind
from wine_test import WineTest


class LaunchCheckUnderWow64(WineTest):
    def test_the_self_test_passes_on_the_64_bit_editions(self):
        for version, kind in [("vista", Kind.OS_VISTA_X64), ("winxp64", Kind.OS_WINXP_X64),
                              ("win2003", Kind.OS_WIN2003_X64)]:
            with self.subTest(version=version):
                prefix.set_version(version)

                run = launchcheck.self_test("selftest64", os.environ["LAUNCH_EXE"])

                self.assertEqual(run.code, launchcheck.EXIT_PASSED, run.stdout)
                self.assertEqual(launchcheck.failing(run), [])
                evidence = launchcheck.items(run)["version"][1]
                self.assertRegex(evidence, r"; this check: Windows [0-9.]+ \(build [0-9]+\), "
                                           r"[a-z ]+, WOW64: kind %d \(" % kind)
                launchcheck.assert_log_put_back(self)

    def test_killed_at_each_phase_the_next_start_puts_everything_back(self):
        prefix.set_version("vista")
        launchcheck.kill_at_each_phase(self, None)


if __name__ == "__main__":
    unittest.main()
