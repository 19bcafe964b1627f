"""Every Windows version Wine offers, with every switch set: what launch.exe starts, what the
installer receives, and the marker. The expectation is derived from the version record Wine
reports, the kind table and the switches, never copied from a run."""
import os
import unittest

import winerun as w

VERSIONS = ["win98", "winme", "win2k", "winxp", "winxp64", "win2003", "vista", "win2008",
            "win7", "win10"]
SWITCH_SETS = [[], ["-s"], ["-S"], ["-dbg"], ["-s", "-dbg"], ["-Dbg"], ["-sx"]]
PREVIOUS_LOGS = [None, b"abc", b"L" * 500]
WORKSTATION, SERVER = 1, 3


def os_kind(major, minor, product_type, wow64):
    """The launcher's kind table."""
    if (major, minor) == (4, 10):
        return 2
    if (major, minor) == (4, 90):
        return 3
    if (major, minor) == (5, 0):
        return 4
    if (major, minor) == (5, 1):
        return 5
    if (major, minor) == (5, 2):
        if not wow64:
            return 6
        return {WORKSTATION: 7, SERVER: 8}.get(product_type, 0)
    if (major, minor, product_type) == (6, 0, WORKSTATION):
        return 10 if wow64 else 9
    return 0


LAUNCHING_KINDS = {4, 5, 9, 10}


def expected_run(record, switches):
    """(command line the installer receives, or None when nothing is started)."""
    # A 64-bit program never runs under WOW64.
    kind = os_kind(*record, wow64=False)
    if kind not in LAUNCHING_KINDS:
        return None
    tail = " ".join(switches)
    silent = "-s" in tail or "-S" in tail
    return '"C:\\matrix\\Setup.exe"' + (w.SILENT_SUFFIX if silent else "")


def versions_of_this_part():
    """The versions this test takes: all of them, or its share when the matrix runs in parts
    (LAUNCH_TEST_PART=k/n gives it every n-th version from the k-th on)."""
    part, _, count = os.environ.get("LAUNCH_TEST_PART", "1/1").partition("/")
    return VERSIONS[int(part) - 1::int(count)]


class VersionMatrix(w.WineTest):
    def test_every_version_with_every_switch_set(self):
        records = {}
        for version in versions_of_this_part():
            w.set_version(version)
            record = records[version] = w.version_record()
            for index, switches in enumerate(SWITCH_SETS):
                with self.subTest(version=version, record=record, switches=switches):
                    previous = PREVIOUS_LOGS[index % len(PREVIOUS_LOGS)]
                    w.remove_marker()
                    if previous is not None:
                        w.MARKER_FILE.write_bytes(previous)
                    folder = w.stage("matrix")

                    run = w.run_launch(folder / "launch.exe", switches)

                    self.assertEqual(run.code, 0)
                    expected = expected_run(record, switches)
                    self.assertEqual(w.setup_command_lines(folder),
                                     [] if expected is None else [expected])
                    if expected is not None:
                        w.assert_started_as_the_launcher_starts_it(self, folder)
                    old = previous or b""
                    self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER + old[10:])
                    self.assertEqual(w.MARKER_FILE.stat().st_size, max(len(old), 10))
        # The expectations are derived from the records the prefix reports, so they mean little
        # unless each version setting took effect: every version reports a record of its own.
        self.assertEqual(len(set(records.values())), len(records), records)


if __name__ == "__main__":
    unittest.main()
