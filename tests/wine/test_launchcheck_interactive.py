"""launchcheck's self-test with --interactive, in a real window under a virtual display: after
the silent run, the debug-mode run shows "Run" and "msg" boxes; closed as a person closes them,
both are judged to have held the launcher, and c:\\csb.log comes back byte for byte."""
# prefix: --no-keepalive
# (the test starts it itself, with the display)
import unittest

import launchcheck_runs as lc
import winerun as w


class InteractiveSelfTest(w.WineTest):
    def setUp(self):
        self.env = w.start_display(self)
        w.set_version("winxp", env=self.env)

    def test_each_box_holds_the_launcher_as_it_must(self):
        folder = lc.stage("interactive", w.LAUNCH_EXE)
        lc.put_packagers_log()
        check = w.start([folder / "launchcheck.exe", "selftest", "--interactive"], env=self.env)

        w.press_ok(self, "Run", self.env)
        w.press_ok(self, "msg", self.env)
        run = check.wait()

        self.assertEqual(run.code, 0, run.stdout)
        found = lc.items(run)
        self.assertTrue(found["run box"][0] and found["finish box"][0], run.stdout)
        self.assertEqual(lc.failing(run), [])
        self.assertEqual(w.MARKER_FILE.read_bytes(), lc.PACKAGERS_LOG)


if __name__ == "__main__":
    unittest.main()
