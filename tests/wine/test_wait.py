"""The installer wait for real: the marker follows the end of the whole installer chain."""
import os
import unittest

import winerun as w

# Longer than a few wait passes; a slower machine only makes the run longer.
HELPER_LIFETIME_MS = 4000
# One wait pass (1 s at most) and the final pause (2 s): at most 3.0 s here, under the test
# command's load and more (the figure the test prints), which leaves 1.5 s for Wine's own delays.
MAX_MARKER_DELAY_S = 3.5 + 1.0


class InstallerChain(w.WineTest):
    def setUp(self):
        w.remove_marker()

    def check_marker_follows_the_helper(self, version):
        w.set_version(version)
        folder = w.stage("chain", chain_ms=HELPER_LIFETIME_MS)
        run = w.run_launch(folder / "launch.exe", ["-s"])

        self.assertEqual(run.code, 0)
        w.assert_handed_over(self, folder)
        self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER)
        w.assert_marker_after_helpers(self, [folder], MAX_MARKER_DELAY_S)
        self.assertGreater(run.seconds, HELPER_LIFETIME_MS / 1000)

    def test_xp_waits_for_the_helper_by_process_status(self):
        self.check_marker_follows_the_helper("winxp")

    def test_vista_waits_for_the_helper(self):
        self.check_marker_follows_the_helper("vista")


class PlantedLibrary(w.WineTest):
    witness = w.DRIVE_C / "planted-psapi-loaded.txt"
    # Wine prefers its own built-in copy of system libraries; Windows takes a library of that name
    # from the program's directory first. Preferring files, as Windows does, makes the plant count.
    env = w.wine_env(WINEDLLOVERRIDES="psapi=n,b")

    def setUp(self):
        w.remove_marker()
        if self.witness.exists():
            self.witness.unlink()
        w.set_version("winxp")

    def test_a_bare_name_would_load_the_planted_library(self):
        folder = w.stage("planted", setup=False)
        w.place(os.environ["PLANTED_PSAPI"], folder / "PSAPI.DLL")
        w.place(os.environ["LOAD_BY_BARE_NAME"], folder / "load.exe")
        run = w.run([folder / "load.exe"], env=self.env)
        self.assertEqual(run.code, 0)
        self.assertTrue(self.witness.exists(), "control: the planted library is picked up")

    def test_launch_does_not_load_a_psapi_beside_it(self):
        folder = w.stage("planted")
        w.place(os.environ["PLANTED_PSAPI"], folder / "PSAPI.DLL")
        run = w.run_launch(folder / "launch.exe", ["-s"], env=self.env)
        self.assertEqual(run.code, 0)
        self.assertEqual(len(w.setup_command_lines(folder)), 1, "the wait ran")
        self.assertFalse(self.witness.exists())
        self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER)


if __name__ == "__main__":
    unittest.main()
