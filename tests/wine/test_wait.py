"""The installer wait for real: the marker follows the end of the whole installer chain."""
import os
import unittest

import demo_installer
import launcher
import prefix
import wine
from wine_test import WineTest


class InstallerChain(WineTest):
    def setUp(self):
        super().setUp()
        launcher.remove_marker()

    def check_marker_follows_the_helper(self, version):
        prefix.set_version(version)
        folder = launcher.stage("chain", chain_ms=launcher.LONG_CHAIN_MS)
        run = launcher.run_launch(folder / "launch.exe", ["-s"])

        self.assertEqual(run.code, 0)
        launcher.assert_handed_over(self, folder)
        self.assertEqual(launcher.marker_file().read_bytes(), launcher.MARKER)
        launcher.assert_marker_after_helpers(self, [folder])
        self.assertGreater(run.seconds, launcher.LONG_CHAIN_MS / 1000)

    def test_xp_waits_for_the_helper_by_process_status(self):
        self.check_marker_follows_the_helper("winxp")

    def test_vista_waits_for_the_helper(self):
        self.check_marker_follows_the_helper("vista")


class PlantedLibrary(WineTest):
    # Wine prefers its own built-in copy of system libraries; Windows takes a library of that name
    # from the program's directory first. Preferring files, as Windows does, makes the plant count.
    prefer_files = {"WINEDLLOVERRIDES": "psapi=n,b"}

    def setUp(self):
        super().setUp()
        self.witness = wine.drive_c() / "planted-psapi-loaded.txt"
        self.witness.unlink(missing_ok=True)
        launcher.remove_marker()
        prefix.set_version("winxp")

    def test_a_bare_name_would_load_the_planted_library(self):
        folder = launcher.stage("planted", setup=False)
        wine.place(os.environ["PLANTED_PSAPI"], folder / "PSAPI.DLL")
        wine.place(os.environ["LOAD_BY_BARE_NAME"], folder / "load.exe")
        run = wine.run([folder / "load.exe"], wine.wine_env(**self.prefer_files))
        self.assertEqual(run.code, 0)
        self.assertTrue(self.witness.exists(), "control: the planted library is picked up")

    def test_launch_does_not_load_a_psapi_beside_it(self):
        folder = launcher.stage("planted")
        wine.place(os.environ["PLANTED_PSAPI"], folder / "PSAPI.DLL")
        run = launcher.run_launch(folder / "launch.exe", ["-s"],
                                  env=wine.wine_env(**self.prefer_files))
        self.assertEqual(run.code, 0)
        self.assertEqual(len(demo_installer.command_lines(folder)), 1, "the wait ran")
        self.assertFalse(self.witness.exists())
        self.assertEqual(launcher.marker_file().read_bytes(), launcher.MARKER)


if __name__ == "__main__":
    unittest.main()
