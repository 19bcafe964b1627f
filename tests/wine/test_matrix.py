"""Every Windows version Wine offers, with every switch set: what launch.exe starts, what the
installer receives, and the marker. The expectation is derived from the version record Wine
reports, the kind table and the switches, never copied from a run."""
import unittest

import demo_installer
import launcher
import prefix
import probes
from wine_test import WineTest

SWITCH_SETS = [[], ["-s"], ["-S"], ["-dbg"], ["-s", "-dbg"], ["-Dbg"], ["-sx"]]
PREVIOUS_LOGS = [None, b"abc", b"L" * 500]


class VersionMatrix(WineTest):
    def test_every_version_with_every_switch_set(self):
        records = {}
        for version in launcher.versions_of_this_part():
            prefix.set_version(version)
            record = records[version] = probes.version_record()
            for index, switches in enumerate(SWITCH_SETS):
                with self.subTest(version=version, record=record, switches=switches):
                    previous = PREVIOUS_LOGS[index % len(PREVIOUS_LOGS)]
                    launcher.put_log(previous)
                    folder = launcher.stage("matrix")

                    run = launcher.run_launch(folder / "launch.exe", switches)

                    self.assertEqual(run.code, 0)
                    # A 64-bit program never runs under WOW64.
                    expected = launcher.expected_run(record, switches, folder)
                    self.assertEqual(demo_installer.command_lines(folder),
                                     [] if expected is None else [expected])
                    if expected is not None:
                        launcher.assert_started_as_the_launcher_starts_it(self, folder)
                    launcher.assert_marked(self, previous)
        # The expectations are derived from the records the prefix reports, so they mean little
        # unless each version setting took effect: every version reports a record of its own.
        self.assertEqual(len(set(records.values())), len(records), records)


if __name__ == "__main__":
    unittest.main()
