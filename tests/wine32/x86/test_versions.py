"""The shipped launch.exe on 32-bit Windows, where there is no WOW64: every version setting Wine
offers, with -s. What must happen is derived from the version record the prefix reports and the
launcher's kind table, never copied from a run: the installer's exact command line or none, the
marker bytes and the file's length, exit code 0, and the final pause."""
import unittest

import winerun as w
from test_matrix import expected_run, os_kind, versions_of_this_part

PREVIOUS_LOGS = [None, b"abc", b"L" * 500]


class VersionsOn32BitWindows(w.WineTest):
    def test_every_version_with_the_silent_switch(self):
        records = {}
        for index, version in enumerate(versions_of_this_part()):
            w.set_version(version)
            record = records[version] = w.version_record()
            with self.subTest(version=version, record=record):
                # Without WOW64, 64-bit XP and Server 2003 both report 5.2: kind 6.
                if version in ("winxp64", "win2003"):
                    self.assertEqual(os_kind(*record, wow64=False), 6)
                previous = PREVIOUS_LOGS[index % len(PREVIOUS_LOGS)]
                w.remove_marker()
                if previous is not None:
                    w.MARKER_FILE.write_bytes(previous)
                folder = w.stage("matrix")

                run = w.run_launch(folder / "launch.exe", ["-s"])

                self.assertEqual(run.code, 0)
                expected = expected_run(record, ["-s"])
                self.assertEqual(w.setup_command_lines(folder),
                                 [] if expected is None else [expected])
                if expected is not None:
                    w.assert_started_as_the_launcher_starts_it(self, folder)
                old = previous or b""
                self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER + old[10:])
                self.assertEqual(w.MARKER_FILE.stat().st_size, max(len(old), 10))
                self.assertGreaterEqual(run.seconds, w.FINAL_PAUSE_S, "the final pause")
        # The expectations are derived from the records, so every version setting must take
        # effect: each reports a record of its own.
        self.assertEqual(len(set(records.values())), len(records), records)


if __name__ == "__main__":
    unittest.main()
