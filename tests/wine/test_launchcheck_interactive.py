"""launchcheck's self-test with --interactive, in a real window under a virtual display: after
the silent run, the debug-mode run shows "Run" and "msg" boxes; closed as a person closes them,
both are judged to have held the launcher, and c:\\csb.log comes back byte for byte."""
import os
import unittest

import display
import launchcheck
import prefix
import wine
from wine_test import WineTest


class InteractiveSelfTest(WineTest):
    shows_windows = True

    def setUp(self):
        super().setUp()
        prefix.set_version("winxp", env=self.env)

    def test_each_box_holds_the_launcher_as_it_must(self):
        folder = launchcheck.stage("interactive", os.environ["LAUNCH_EXE"])
        launchcheck.put_packagers_log()
        check = wine.start([folder / "launchcheck.exe", "selftest", "--interactive"], self.env)

        display.press_ok(self, "Run", self.env)
        display.press_ok(self, "msg", self.env)
        run = check.wait()

        self.assertEqual(run.code, launchcheck.EXIT_PASSED, run.stdout)
        found = launchcheck.items(run)
        self.assertTrue(found["run box"][0] and found["finish box"][0], run.stdout)
        self.assertEqual(launchcheck.failing(run), [])
        launchcheck.assert_log_put_back(self)


if __name__ == "__main__":
    unittest.main()
