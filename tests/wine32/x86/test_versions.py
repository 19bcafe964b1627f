"""The shipped launch.exe on 32-bit Windows, where there is no WOW64: every version setting Wine
offers, with -s. What must happen is derived from the version record the prefix reports and the
launcher's kind table, never copied from a run: the installer's exact command line or none, the
marker bytes and the file's length, exit code 0, and the final pause."""
import unittest

import winerun as w
from test_matrix import LAUNCHING_KINDS, VERSIONS, expected_run, os_kind

PREVIOUS_LOGS = [None, b"abc", b"L" * 500]


class VersionsOn32BitWindows(w.WineTest):
    def test_every_version_with_the_silent_switch(self):
        kinds = {}
        for index, version in enumerate(VERSIONS):
            w.set_version(version)
            record = w.version_record()
            kinds[version] = os_kind(*record, wow64=False)
            with self.subTest(version=version, record=record):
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
                old = previous or b""
                self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER + old[10:])
                self.assertEqual(w.MARKER_FILE.stat().st_size, max(len(old), 10))
                self.assertGreaterEqual(run.seconds, 2.0, "the final pause")
        # Without WOW64, 64-bit XP and Server 2003 both report 5.2 and are kind 6; and the
        # versions cover both outcomes.
        self.assertEqual((kinds["winxp64"], kinds["win2003"]), (6, 6))
        self.assertTrue(LAUNCHING_KINDS & set(kinds.values()))
        self.assertTrue(set(kinds.values()) - LAUNCHING_KINDS)


if __name__ == "__main__":
    unittest.main()
