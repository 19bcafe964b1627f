"""launch.exe in the unusual places and situations that packagers' machines bring: where it lies,
how it is started, and installer processes it did not start."""
import os
import unittest

import demo_installer
import launcher
import prefix
import wine
from wine_test import WineTest


class Placement(WineTest):
    def setUp(self):
        super().setUp()
        launcher.remove_marker()
        prefix.set_version("winxp")

    def test_launcher_in_the_root_of_drive_c(self):
        drive_c = wine.drive_c()
        placed = [drive_c / "launch.exe", drive_c / "Setup.exe", drive_c / demo_installer.SETUP_LOG]
        self.addCleanup(lambda: [path.unlink() for path in placed if path.exists()])
        wine.place(os.environ["LAUNCH_EXE"], placed[0])
        wine.place(os.environ["SETUP_EXE"], placed[1])

        run = launcher.run_launch(placed[0], ["-s"])

        self.assertEqual(run.code, 0)
        self.assertEqual(demo_installer.command_lines(drive_c),
                         ['"C:\\Setup.exe"' + launcher.SILENT_SUFFIX])
        self.assertEqual(demo_installer.log(drive_c, "current directory"), ["C:\\"])

    def test_unquoted_path_with_a_space_lends_its_second_half_to_the_switches(self):
        for folder_name, expected_suffix in [("pkg -s", launcher.SILENT_SUFFIX), ("pkg x", "")]:
            with self.subTest(folder=folder_name):
                folder = launcher.stage(folder_name)
                # Given in pieces, so that Wine joins them with a space and quotes nothing: the
                # starter then starts exactly C:\pkg -s\launch.exe
                unquoted = "C:\\" + folder_name + "\\launch.exe"
                run = wine.run(unquoted.split(" "))
                self.assertEqual(run.code, 0)
                self.assertEqual(demo_installer.command_lines(folder),
                                 ['"C:\\' + folder_name + '\\Setup.exe"' + expected_suffix])

    def test_no_installer_beside_the_launcher(self):
        folder = launcher.stage("nosetup", setup=False)
        run = launcher.run_launch(folder / "launch.exe", ["-s"], debug_output=True)
        self.assertEqual(run.code, 0)
        self.assertEqual(launcher.marker_file().read_bytes(), launcher.MARKER)
        self.assertIn("WinExec returned 2: the installer did not start", launcher.debug_lines(run))
        self.assertIn("pass 1: no installer process left, the wait took 1 pass",
                      launcher.debug_lines(run))


class UnrelatedInstallerProcess(WineTest):
    def setUp(self):
        super().setUp()
        launcher.remove_marker()
        prefix.set_version("winxp")

    def test_holds_the_wait_while_it_lives(self):
        for name in ["SeTuP.ExE", "unrelated.TmP"]:
            with self.subTest(name=name):
                launcher.remove_marker()
                other = launcher.stage("other", setup=False)
                wine.place(os.environ["SETUP_EXE"], other / name)
                # It lives until the launcher has named it as a process it waits for.
                unrelated, pid, release = demo_installer.start_held(other, name)
                folder = launcher.stage("alone", setup=False)

                started = wine.start([folder / "launch.exe", "-s"], wine.debug_output_env())
                started.wait_for_output("waiting for %s (pid %d)" % (name.upper(), pid))
                release()
                run = started.wait()

                self.assertEqual(run.code, 0)
                self.assertEqual(unrelated.wait().code, 0)
                self.assertGreater(launcher.marker_file().stat().st_mtime_ns,
                                   demo_installer.helper_done_ns(other))
                self.assertEqual(launcher.debug_lines(run)[-2][-len("passes"):], "passes",
                                 "the wait outlasted the first pass")
                launcher.assert_launcher_timing(self, run)


if __name__ == "__main__":
    unittest.main()
