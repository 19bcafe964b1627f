"""launch.exe in the unusual places and situations that packagers' machines bring: where it lies,
how it is started, and installer processes it did not start."""
import unittest

import winerun as w


class Placement(w.WineTest):
    def setUp(self):
        w.remove_marker()
        w.set_version("winxp")

    def test_launcher_in_the_root_of_drive_c(self):
        placed = [w.DRIVE_C / "launch.exe", w.DRIVE_C / "Setup.exe", w.DRIVE_C / "setup-log.txt"]
        self.addCleanup(lambda: [path.unlink() for path in placed if path.exists()])
        w.place(w.LAUNCH_EXE, placed[0])
        w.place(w.SETUP_EXE, placed[1])

        run = w.run_launch(placed[0], ["-s"])

        self.assertEqual(run.code, 0)
        self.assertEqual(w.setup_command_lines(w.DRIVE_C), ['"C:\\Setup.exe"' + w.SILENT_SUFFIX])
        self.assertEqual(w.setup_log(w.DRIVE_C, "current directory"), ["C:\\"])

    def test_unquoted_path_with_a_space_lends_its_second_half_to_the_switches(self):
        for folder_name, expected_suffix in [("pkg -s", w.SILENT_SUFFIX), ("pkg x", "")]:
            with self.subTest(folder=folder_name):
                folder = w.stage(folder_name)
                # Given in pieces, so that Wine joins them with a space and quotes nothing: the
                # starter then starts exactly C:\pkg -s\launch.exe
                unquoted = "C:\\" + folder_name + "\\launch.exe"
                run = w.run(unquoted.split(" "))
                self.assertEqual(run.code, 0)
                self.assertEqual(w.setup_command_lines(folder),
                                 ['"C:\\' + folder_name + '\\Setup.exe"' + expected_suffix])

    def test_no_installer_beside_the_launcher(self):
        folder = w.stage("nosetup", setup=False)
        run = w.run_launch(folder / "launch.exe", ["-s"], debug_output=True)
        self.assertEqual(run.code, 0)
        self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER)
        self.assertIn("WinExec returned 2: the installer did not start", run.debug_lines)
        self.assertIn("pass 1: no installer process left, the wait took 1 pass", run.debug_lines)


class UnrelatedInstallerProcess(w.WineTest):
    # Long enough that the launcher, started after it, takes its first snapshot while it lives:
    # a launcher starts and takes its first pass within about 1.5 s here, under the test
    # command's load.
    LIFETIME_MS = 5000

    def setUp(self):
        w.remove_marker()
        w.set_version("winxp")

    def test_holds_the_wait_while_it_lives(self):
        for name in ["SeTuP.ExE", "unrelated.TmP"]:
            with self.subTest(name=name):
                w.remove_marker()
                other = w.stage("other", setup=False)
                w.place(w.SETUP_EXE, other / name)
                sleeper = w.start([other / name, "--sleep", str(self.LIFETIME_MS), "--done"])
                w.wait_for_file(other / "setup-log.txt")
                folder = w.stage("alone", setup=False)

                run = w.run_launch(folder / "launch.exe", ["-s"], debug_output=True)
                sleeper.wait()

                self.assertEqual(run.code, 0)
                w.figure("the launcher's start to its first pass", run.seconds_to("pass 1:"),
                         self.LIFETIME_MS / 1000)
                pid = w.setup_process_ids(other)[0]
                self.assertIn("pass 1: waiting for %s (pid %d)" % (name.upper(), pid),
                              run.debug_lines)
                ended = (other / "helper-done.txt").stat().st_mtime_ns
                self.assertGreater(w.MARKER_FILE.stat().st_mtime_ns, ended)


if __name__ == "__main__":
    unittest.main()
