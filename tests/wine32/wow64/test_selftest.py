"""The shipped 32-bit launchcheck.exe on 64-bit Windows, where it and the launcher run under
WOW64: it reads the kinds only such a launcher reaches (64-bit Vista, XP and Server 2003) on its
own, and its self-test passes with the shipped launch.exe on each."""
import unittest

import launchcheck_runs as lc
import winerun as w


class LaunchCheckUnderWow64(w.WineTest):
    def test_the_self_test_passes_on_the_64_bit_editions(self):
        for version, kind in [("vista", 10), ("winxp64", 7), ("win2003", 8)]:
            with self.subTest(version=version):
                w.set_version(version)

                run = lc.self_test("selftest64", w.LAUNCH_EXE)

                self.assertEqual(run.code, 0, run.stdout)
                self.assertEqual(lc.failing(run), [])
                evidence = lc.items(run)["version"][1]
                self.assertIn(": kind %d (" % kind, evidence)
                self.assertIn("WOW64", evidence)
                self.assertEqual(w.MARKER_FILE.read_bytes(), lc.PACKAGERS_LOG)


if __name__ == "__main__":
    unittest.main()
