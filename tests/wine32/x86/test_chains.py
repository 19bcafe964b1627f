"""The wait of the shipped launch.exe on 32-bit Windows 2000, XP and Vista, by the process-status
library: a 32-bit Setup.exe hands over to a 32-bit helper ending in .tmp and ends, while an
unrelated 32-bit setup.exe runs beside it until the launcher has seen it. Both hold the wait,
and the marker comes after the last of them ended. The launcher's debug output shows each of
them by name and process id, read through the library's GetModuleBaseNameA. And the shipped
launch.exe's manifest as 32-bit Windows reads it: the same questions as for the 64-bit build,
answered by the 32-bit activation-context API."""
import os
import unittest

import demo_installer
import launcher
import pe_file
import prefix
import probes
import wine
from launcher import Kind
from wine_test import WineTest


class ChainsOn32BitWindows(WineTest):
    def setUp(self):
        super().setUp()
        launcher.remove_marker()

    def test_the_wait_holds_for_the_helper_and_an_unrelated_setup(self):
        # The first and the last kind that start the installer; XP's wait for a chain is shown by
        # the trace's, the self-test's and debug mode's tests.
        for version, kind in [("win2k", Kind.OS_WIN2000), ("vista", Kind.OS_VISTA)]:
            with self.subTest(version=version):
                launcher.remove_marker()
                prefix.set_version(version)
                self.assertEqual(launcher.os_kind(*probes.version_record(), wow64=False), kind)
                self.check_chain()

    def check_chain(self):
        other = launcher.stage("unrelated32", launch_name=None, setup=False)
        wine.place(os.environ["SETUP_EXE"], other / "setup.exe")
        # The unrelated setup.exe lives until the launcher has named it as a process it waits
        # for, however long the launcher took to start.
        unrelated, unrelated_pid, release = demo_installer.start_held(other, "setup.exe")
        self.addCleanup(unrelated.wait)
        folder = launcher.stage("chain32", chain_ms=launcher.SHORT_CHAIN_MS)

        started = wine.start([folder / "launch.exe", "-s"], wine.debug_output_env())
        started.wait_for_output("SETUP.EXE (pid %d)" % unrelated_pid)
        release()
        run = started.wait()

        self.assertEqual(run.code, 0)
        lines = launcher.debug_lines(run)
        launcher.assert_launcher_timing(self, run)
        launcher.assert_handed_over(self, folder)
        launcher.assert_helper_width(self, folder, pe_file.PE32)
        self.assertIn("waits for it by the process-status library", lines[1])

        helper_pid = demo_installer.process_ids(folder)[1]
        waits = " ".join(line for line in lines if ": waiting for " in line)
        self.assertIn("SETUP-HELPER.TMP (pid %d)" % helper_pid, waits)
        self.assertIn("SETUP.EXE (pid %d)" % unrelated_pid, waits)

        self.assertEqual(launcher.marker_file().read_bytes(), launcher.MARKER)
        launcher.assert_marker_after_helpers(self, [folder, other])


class ManifestAs32BitWindowsReadsIt(WineTest):
    def test_requires_an_administrator_without_ui_access_and_supports_vista_to_11(self):
        launcher.assert_manifest_as_windows_reads_it(self, os.environ["LAUNCH_EXE"])


if __name__ == "__main__":
    unittest.main()
