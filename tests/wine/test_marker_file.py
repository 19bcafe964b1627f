"""Whatever c:\\csb.log is when the run ends, the run ends with 0 and nothing after byte 10
changes."""
import os
import stat
import unittest

import launcher
import prefix
import wine
from wine_test import WineTest


class MarkerFile(WineTest):
    def setUp(self):
        super().setUp()
        launcher.remove_marker()
        prefix.set_version("win7")
        self.folder = launcher.stage("marker", setup=False)
        self.log = launcher.marker_file()

    def run_launcher(self):
        run = launcher.run_launch(self.folder / "launch.exe", ["-s"])
        self.assertEqual(run.code, 0)

    def test_plain_files(self):
        for previous in [None, b"abc", bytes(range(250)) * 2]:
            with self.subTest(length=None if previous is None else len(previous)):
                launcher.put_log(previous)
                self.run_launcher()
                self.assertEqual(self.log.read_bytes(), launcher.marked(previous))

    def test_held_open_by_another_process_without_sharing(self):
        previous = b"held by someone else " * 10
        self.log.write_bytes(previous)
        holder = wine.drive_c() / "hold_file.exe"
        wine.place(os.environ["HOLD_FILE"], holder)
        flag, release = wine.drive_c() / "csb.log.held", wine.drive_c() / "csb.log.release"
        flag.unlink(missing_ok=True)
        release.unlink(missing_ok=True)
        # It holds the file until the launcher has ended.
        process = wine.start([holder, release, "C:\\csb.log"])
        wine.wait_until(flag.exists, "the file to be held")
        self.run_launcher()
        release.write_text("")
        self.assertEqual(process.wait().code, 0)
        self.assertEqual(self.log.read_bytes(), previous)

    def test_read_only(self):
        previous = b"a read-only log file"
        self.log.write_bytes(previous)
        self.log.chmod(stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        self.run_launcher()
        # Windows refuses to open a read-only file for writing; Wine run as root opens it all the
        # same. Either way the tail stays and the file keeps its length.
        after = self.log.read_bytes()
        self.assertIn(after[:10], (previous[:10], launcher.MARKER))
        self.assertEqual(after[10:], previous[10:])

    def test_a_hard_link_to_another_file_is_left_alone(self):
        # A user who may create files in C:\ plants the marker path as a second name of a file
        # that only the deploying account may write.
        protected = wine.drive_c() / "protected.ini"
        protected_bytes = b"[settings]\r\nonly=the deploying account\r\n"
        protected.write_bytes(protected_bytes)
        self.addCleanup(protected.unlink)
        os.link(protected, self.log)

        run = launcher.run_launch(self.folder / "launch.exe", ["-s"], debug_output=True)

        self.assertEqual(run.code, 0)
        self.assertEqual(protected.read_bytes(), protected_bytes)
        self.assertEqual(self.log.read_bytes(), protected_bytes)
        self.assertEqual(launcher.debug_lines(run)[-1],
                         "marker not written: c:\\csb.log has 2 hard links")

    def test_a_directory_of_that_name(self):
        self.log.mkdir()
        self.run_launcher()
        self.assertTrue(self.log.is_dir())


if __name__ == "__main__":
    unittest.main()
