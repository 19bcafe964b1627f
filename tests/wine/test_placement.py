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
    def setUp(self):
        w.remove_marker()
        w.set_version("winxp")

    def test_holds_the_wait_while_it_lives(self):
        for name in ["SeTuP.ExE", "unrelated.TmP"]:
            with self.subTest(name=name):
                w.remove_marker()
                other = w.stage("other", setup=False)
                w.place(w.SETUP_EXE, other / name)
                # It lives until the launcher has named it as a process it waits for.
                release = other / "release.txt"
                unrelated = w.start([other / name, "--until", release, "--done"])
                pid = w.wait_for_setup_record(other)[0]
                folder = w.stage("alone", setup=False)

                launcher = w.start([folder / "launch.exe", "-s"], w.debug_output_env())
                launcher.wait_for_output("waiting for %s (pid %d)" % (name.upper(), pid))
                release.write_text("")
                run = launcher.wait()

                self.assertEqual(run.code, 0)
                self.assertEqual(unrelated.wait().code, 0)
                ended = (other / "helper-done.txt").stat().st_mtime_ns
                self.assertGreater(w.MARKER_FILE.stat().st_mtime_ns, ended)
                self.assertEqual(run.debug_lines[-2][-len("passes"):], "passes",
                                 "the wait outlasted the first pass")
                w.assert_launcher_timing(self, run)


if __name__ == "__main__":
    unittest.main()
