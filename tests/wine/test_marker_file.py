"""Whatever c:\\csb.log is when the run ends, the run ends with 0 and nothing after byte 10
changes."""
import os
import stat
import unittest

import winerun as w


class MarkerFile(w.WineTest):
    def setUp(self):
        w.remove_marker()
        w.set_version("win7")
        self.folder = w.stage("marker", setup=False)

    def run_launcher(self):
        run = w.run_launch(self.folder / "launch.exe", ["-s"])
        self.assertEqual(run.code, 0)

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
        w.place(os.environ["HOLD_FILE"], holder)
        flag, release = w.DRIVE_C / "csb.log.held", w.DRIVE_C / "csb.log.release"
        flag.unlink(missing_ok=True)
        release.unlink(missing_ok=True)
        # It holds the file until the launcher has ended.
        process = w.start([holder, release, "C:\\csb.log"])
        w.wait_until(flag.exists, "the file to be held")
        self.run_launcher()
        release.write_text("")
        self.assertEqual(process.wait().code, 0)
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

        run = w.run_launch(self.folder / "launch.exe", ["-s"], debug_output=True)

        self.assertEqual(run.code, 0)
        self.assertEqual(protected.read_bytes(), protected_bytes)
        self.assertEqual(w.MARKER_FILE.read_bytes(), protected_bytes)
        self.assertEqual(run.debug_lines[-1], "marker not written: c:\\csb.log has 2 hard links")

    def test_a_directory_of_that_name(self):
        w.MARKER_FILE.mkdir()
        self.run_launcher()
        self.assertTrue(w.MARKER_FILE.is_dir())


if __name__ == "__main__":
    unittest.main()
