"""A real installer engine built as most installers are, knowing only its own silent switch (/S),
traced in a real window under a virtual display: started by the launcher with "-s", its wizard
waits for a person and is named with what it says, as the summary's verdict, with the remedy;
the example wrapper (examples/setup_wrapper.c, built as the release's README says) that gives it
/S makes the same installer silent, and the launcher waits for all of it, with no finding."""
import os
import shutil
import unittest

import launchcheck
import launcher
import prefix
import wine
from wine_test import WineTest

APP_FOLDER = "Program Files/Launch Demo App"


class OwnSwitchOnly(WineTest):
    shows_windows = True

    def setUp(self):
        super().setUp()
        prefix.set_version("winxp", env=self.env)
        self.app_folder = wine.drive_c() / APP_FOLDER
        shutil.rmtree(self.app_folder, ignore_errors=True)
        launcher.remove_marker()

    def stage(self, name):
        folder = launcher.stage(name, setup=False)
        wine.place(os.environ["LAUNCHCHECK_EXE"], folder / "launchcheck.exe")
        return folder

    def test_its_wizard_waits_for_a_person_and_is_named_with_the_remedy(self):
        folder = self.stage("own-switch")
        wine.place(os.environ["NSIS_OWN_SWITCH_EXE"], folder / "Setup.exe")

        run = wine.run([folder / "launchcheck.exe", "trace", "--person-wait", 3,
                        "--end-if-waiting", "--", folder / "launch.exe", "-s"], self.env)

        self.assertEqual(run.code, launchcheck.EXIT_ENDED_WAITING, run.stdout)
        named = launchcheck.watched(run, "waiting for a person: ")
        self.assertEqual(len(named), 1, run.stdout)
        self.assertIn(' window "Launch Demo App Setup: Installation Folder" (#32770) of '
                      'SETUP.EXE (pid ', named[0][1])
        # What it says: its texts, with no picture read as text (the engine's icon), and the
        # buttons a person could press, not the group box around the folder.
        says = named[0][1].split("; it says ")[1]
        self.assertIn("Setup will install Launch Demo App in the following folder.", says)
        self.assertNotIn("?", says)
        self.assertIn('" [Install, Cancel, Browse...]; an unattended run will not go on', says)
        found = launchcheck.summary(run)
        self.assertIn('window waited for a person: "Launch Demo App Setup: Installation Folder" '
                      '(#32770) of SETUP.EXE (pid ', found[1])
        self.assertTrue(found[2].startswith("summary: the installer was given the silent switches"),
                        run.stdout)
        self.assertIn("put a wrapper named Setup.exe beside launch.exe", found[2])
        self.assertNotIn(launchcheck.ALL_WAITED_FOR, found)
        # The run was ended, installer and all, before it installed anything.
        wine.wait_until(lambda: not launchcheck.processes_of("Setup.exe"),
                        "the installer to end with the run")
        self.assertFalse(launchcheck.processes_of("launch.exe"))
        self.assertFalse((self.app_folder / "demo-app.exe").exists())

    def test_the_example_wrapper_makes_it_silent_and_the_launcher_waits_for_all_of_it(self):
        folder = self.stage("wrapped")
        wine.place(os.environ["SETUP_WRAPPER_EXE"], folder / "Setup.exe")
        wine.place(os.environ["NSIS_OWN_SWITCH_EXE"], folder / "installer.exe")

        run = wine.run([folder / "launchcheck.exe", "trace", "--person-wait", 3, "--",
                        folder / "launch.exe", "-s"], self.env)

        self.assertEqual(run.code, 0, run.stdout)
        self.assertFalse(launchcheck.watched(run, "waiting for a person: "), run.stdout)
        self.assertTrue(launchcheck.watched(run, "started INSTALLER.EXE (pid "), run.stdout)
        self.assertTrue(launchcheck.watched(run, "started LAUNCH-DEMO-FINISH.TMP (pid "),
                        run.stdout)
        launchcheck.assert_every_process_waited_for(self, run)
        self.assertTrue((self.app_folder / "demo-app.exe").is_file())
        self.assertEqual(launcher.marker_file().read_bytes()[:10], launcher.MARKER)


if __name__ == "__main__":
    unittest.main()
