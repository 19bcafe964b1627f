"""launch.exe's manifest as Windows itself reads it before it starts the program: an activation
context made from the manifest resource, asked for the assembly, the run level that the elevation
check acts on, and the compatibility entries that decide which version the program is told."""
import os
import unittest

import launcher
from wine_test import WineTest


class ManifestAsWindowsReadsIt(WineTest):
    def test_requires_an_administrator_without_ui_access_and_supports_vista_to_11(self):
        launcher.assert_manifest_as_windows_reads_it(self, os.environ["LAUNCH_EXE"])


if __name__ == "__main__":
    unittest.main()
