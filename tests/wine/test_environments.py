"""launch.exe in the unusual places and situations that packagers' machines bring."""
import os
import shutil
import stat
import unittest

import winerun as w

JAPANESE = {"LC_ALL": "ja_JP.UTF-8", "LANG": "ja_JP.UTF-8"}


class CodePage932(unittest.TestCase):
    # Both names hold a character whose trail byte in Shift-JIS is 0x5C, the backslash's value:
    # "ソ" is 83 5C and "表" is 95 5C.
    folder_name = "ソフト"
    program_name = "表.exe"

    def setUp(self):
        w.remove_marker()
        w.restart_server(**JAPANESE)
        w.set_version("winxp")

    def tearDown(self):
        w.restart_server()

    def test_launcher_with_a_shift_jis_name_in_a_shift_jis_folder_starts_its_installer(self):
        folder = w.stage(self.folder_name, launch_name=self.program_name)
        code, _ = w.run_launch(folder / self.program_name, ["-s"], env=w.wine_env(**JAPANESE))

        self.assertEqual(code, 0)
        log = (folder / "setup-log.txt").read_bytes().decode("cp932")
        self.assertIn('command line: "C:\\' + self.folder_name + '\\Setup.exe"' + w.SILENT_SUFFIX,
                      log.splitlines())
        self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER)


class Placement(unittest.TestCase):
    def setUp(self):
        w.remove_marker()
        w.set_version("winxp")

    def test_launcher_in_the_root_of_drive_c(self):
        placed = [w.DRIVE_C / "launch.exe", w.DRIVE_C / "Setup.exe", w.DRIVE_C / "setup-log.txt"]
        self.addCleanup(lambda: [path.unlink() for path in placed if path.exists()])
        shutil.copy(w.LAUNCH_EXE, placed[0])
        shutil.copy(w.SETUP_EXE, placed[1])
        # The keep-alive program, a copy of the demo installer, logs here too.
        placed[2].unlink(missing_ok=True)

        code, _ = w.run_launch(placed[0], ["-s"])

        self.assertEqual(code, 0)
        self.assertEqual(w.setup_command_lines(w.DRIVE_C), ['"C:\\Setup.exe"' + w.SILENT_SUFFIX])

    def test_unquoted_path_with_a_space_lends_its_second_half_to_the_switches(self):
        exec_raw = w.DRIVE_C / "exec_raw.exe"
        shutil.copy(os.environ["EXEC_RAW"], exec_raw)
        for folder_name, expected_suffix in [("pkg -s", w.SILENT_SUFFIX), ("pkg x", "")]:
            with self.subTest(folder=folder_name):
                folder = w.stage(folder_name)
                # Given in pieces, so that Wine joins them with a space and quotes nothing:
                # exec_raw then starts exactly C:\pkg -s\launch.exe
                unquoted = "C:\\" + folder_name + "\\launch.exe"
                code, _ = w.run_launch(exec_raw, unquoted.split(" "))
                self.assertEqual(code, 0)
                self.assertEqual(w.setup_command_lines(folder),
                                 ['"C:\\' + folder_name + '\\Setup.exe"' + expected_suffix])

    def test_no_installer_beside_the_launcher(self):
        folder = w.stage("nosetup", setup=False)
        code, seconds = w.run_launch(folder / "launch.exe", ["-s"])
        self.assertEqual(code, 0)
        self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER)
        # One pass and the pause; a wait that did not end would run into the timeout instead.
        self.assertLess(seconds, 15)


class UnrelatedInstallerProcess(unittest.TestCase):
    def setUp(self):
        w.remove_marker()
        w.set_version("winxp")

    def test_holds_the_wait_while_it_lives(self):
        for name in ["SeTuP.ExE", "unrelated.TmP"]:
            with self.subTest(name=name):
                w.remove_marker()
                other = w.stage("other", setup=False)
                shutil.copy(w.SETUP_EXE, other / name)
                sleeper = w.start_background(other / name, ["--sleep", "5000", "--done"])
                w.wait_for_file(other / "setup-log.txt")
                folder = w.stage("alone", setup=False)

                code, _ = w.run_launch(folder / "launch.exe", ["-s"])
                sleeper.wait(timeout=60)

                self.assertEqual(code, 0)
                ended = (other / "helper-done.txt").stat().st_mtime_ns
                self.assertGreater(w.MARKER_FILE.stat().st_mtime_ns, ended)


class MarkerFile(unittest.TestCase):
    """Whatever c:\\csb.log is, the run ends with 0 and nothing after byte 10 changes."""

    def setUp(self):
        w.remove_marker()
        w.set_version("win7")
        self.folder = w.stage("marker", setup=False)

    def run_launcher(self):
        code, _ = w.run_launch(self.folder / "launch.exe", ["-s"])
        self.assertEqual(code, 0)

    def test_plain_files(self):
        for previous in [None, b"abc", bytes(range(250)) * 2]:
            with self.subTest(length=None if previous is None else len(previous)):
                w.remove_marker()
                if previous is not None:
                    w.MARKER_FILE.write_bytes(previous)
                self.run_launcher()
                old = previous or b""
                self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER + old[10:])

    def test_held_open_by_another_process_without_sharing(self):
        previous = b"held by someone else " * 10
        w.MARKER_FILE.write_bytes(previous)
        holder = w.DRIVE_C / "hold_file.exe"
        shutil.copy(os.environ["HOLD_FILE"], holder)
        flag = w.DRIVE_C / "csb.log.held"
        if flag.exists():
            flag.unlink()
        process = w.start_background(holder, ["8000", "C:\\csb.log"])
        w.wait_for_file(flag)
        self.run_launcher()
        process.wait(timeout=60)
        self.assertEqual(w.MARKER_FILE.read_bytes(), previous)

    def test_read_only(self):
        previous = b"a read-only log file"
        w.MARKER_FILE.write_bytes(previous)
        w.MARKER_FILE.chmod(stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        self.run_launcher()
        # Windows refuses to open a read-only file for writing; Wine run as root opens it all the
        # same. Either way the tail stays and the file keeps its length.
        after = w.MARKER_FILE.read_bytes()
        self.assertIn(after[:10], (previous[:10], w.MARKER))
        self.assertEqual(after[10:], previous[10:])

    def test_a_hard_link_to_another_file_is_left_alone(self):
        # A user who may create files in C:\ plants the marker path as a second name of a file
        # that only the deploying account may write.
        protected = w.DRIVE_C / "protected.ini"
        protected_bytes = b"[settings]\r\nonly=the deploying account\r\n"
        protected.write_bytes(protected_bytes)
        self.addCleanup(protected.unlink)
        os.link(protected, w.MARKER_FILE)

        code, lines = w.run_launch_with_debug_output(self.folder / "launch.exe", ["-s"])

        self.assertEqual(code, 0)
        self.assertEqual(protected.read_bytes(), protected_bytes)
        self.assertEqual(w.MARKER_FILE.read_bytes(), protected_bytes)
        self.assertEqual(lines[-1], "marker not written: c:\\csb.log has 2 hard links")

    def test_a_directory_of_that_name(self):
        w.MARKER_FILE.mkdir()
        self.run_launcher()
        self.assertTrue(w.MARKER_FILE.is_dir())


if __name__ == "__main__":
    unittest.main()
