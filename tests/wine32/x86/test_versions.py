"""The shipped launch.exe on 32-bit Windows, where there is no WOW64: a version setting of each
answer the kind table gives such a launcher, with -s. What must happen is derived from the version record the prefix reports and the
launcher's kind table, never copied from a run: the installer's exact command line or none, the
marker bytes and the file's length, exit code 0, and the final pause."""
import unittest

import demo_installer
import launcher
import prefix
import probes
from launcher import Kind
from wine_test import WineTest

PREVIOUS_LOGS = [None, b"abc", b"L" * 500]
# Each kind a 32-bit launcher without WOW64 can reach, and 5.2 in both product types (both are
# Server 2003's kind there). 2008 and 10 are of the other kind, as 7 is: the 64-bit build, which
# classifies without WOW64 too, runs every version setting (the version matrix).
VERSIONS = ["win98", "winme", "win2k", "winxp", "winxp64", "win2003", "vista", "win7"]


class VersionsOn32BitWindows(WineTest):
    def test_every_version_with_the_silent_switch(self):
        records = {}
        for index, version in enumerate(launcher.versions_of_this_part(VERSIONS)):
            prefix.set_version(version)
            record = records[version] = probes.version_record()
            with self.subTest(version=version, record=record):
                # Without WOW64, 64-bit XP and Server 2003 both report 5.2: the kind of 2003.
                if version in ("winxp64", "win2003"):
                    self.assertEqual(launcher.os_kind(*record, wow64=False), Kind.OS_WIN2003)
                previous = PREVIOUS_LOGS[index % len(PREVIOUS_LOGS)]
                launcher.put_log(previous)
                folder = launcher.stage("matrix")

                run = launcher.run_launch(folder / "launch.exe", ["-s"])

                self.assertEqual(run.code, 0)
                expected = launcher.expected_run(record, ["-s"], folder)
                self.assertEqual(demo_installer.command_lines(folder),
                                 [] if expected is None else [expected])
                if expected is not None:
                    launcher.assert_started_as_the_launcher_starts_it(self, folder)
                launcher.assert_marked(self, previous)
                self.assertGreaterEqual(run.seconds, launcher.FINAL_PAUSE_S, "the final pause")
        # The expectations are derived from the records, so every version setting must take
        # effect: each reports a record of its own.
        self.assertEqual(len(set(records.values())), len(records), records)


if __name__ == "__main__":
    unittest.main()
