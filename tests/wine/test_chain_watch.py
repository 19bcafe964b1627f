"""What launchcheck's trace sees beside the launcher, under Wine: a chain that hands over to a
program named otherwise that outlives the marker, a helper that lives less than a look, a program
started outside the chain, and the demo's NSIS installer, whose every process the launcher waits
for (a box that waits for a person: test_chain_watch_box). Each holds both ways: a correct chain
gets no finding."""
import os
import unittest

import launchcheck
import launcher
import prefix
import wine
from wine_test import WineTest


class ChainWatched(WineTest):
    def setUp(self):
        super().setUp()
        prefix.set_version("winxp")

    def test_what_outlives_the_marker_and_what_starts_outside_the_chain_are_named(self):
        launchcheck.assert_the_chain_as_watched(self)

    def test_a_failed_start_is_the_verdict(self):
        launchcheck.assert_a_failed_start_is_the_verdict(self)

    def test_the_nsis_demos_every_process_is_waited_for(self):
        """Twice: first in a prefix whose desktop process does not run yet (launchcheck's look at
        the desktop, or the installer's window, starts it), then with it running."""
        folder = launcher.stage("nsis", setup=False)
        wine.place(os.environ["NSIS_SETUP_EXE"], folder / "Setup.exe")
        wine.place(os.environ["LAUNCHCHECK_EXE"], folder / "launchcheck.exe")
        for attempt in ("the desktop process not yet running", "the desktop process running"):
            with self.subTest(attempt):
                launcher.remove_marker()
                run = wine.run([folder / "launchcheck.exe", "trace", "--", folder / "launch.exe",
                                "-s"])

                self.assertEqual(run.code, 0, run.stdout)
                launchcheck.assert_every_process_waited_for(self, run)
                self.assertTrue(launchcheck.watched(run, "started LAUNCH-DEMO-FINISH.TMP (pid "),
                                run.stdout)


if __name__ == "__main__":
    unittest.main()
