"""The shipped launch.exe's manifest as 32-bit Windows reads it: the same questions as for the
64-bit build, answered by the 32-bit activation-context API."""
import os
import unittest

import launcher
from wine_test import WineTest


class ManifestAs32BitWindowsReadsIt(WineTest):
    def test_requires_an_administrator_without_ui_access_and_supports_vista_to_11(self):
        launcher.assert_manifest_as_windows_reads_it(self, os.environ["LAUNCH_EXE"])


if __name__ == "__main__":
    unittest.main()
