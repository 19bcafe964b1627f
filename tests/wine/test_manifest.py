"""launch.exe's manifest as Windows itself reads it before it starts the program: an activation
context made from the manifest resource, asked for the assembly, the run level that the elevation
check acts on, and the compatibility entries that decide which version the program is told."""
import os
import sys
import unittest
from pathlib import Path

import winerun as w

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "binary"))
import manifest_rules as rules  # noqa: E402
from pe_file import PeFile  # noqa: E402

# ACTCTX_RUN_LEVEL_REQUIRE_ADMIN
RUN_LEVEL_REQUIRE_ADMIN = "3"


class ManifestAsWindowsReadsIt(w.WineTest):
    def test_requires_an_administrator_without_ui_access_and_supports_vista_to_11(self):
        read = w.manifest_as_read(w.LAUNCH_EXE)

        identity = read.get("identity", "")
        self.assertIn('processorArchitecture="%s"' % rules.architecture(PeFile(w.LAUNCH_EXE)),
                      identity, read)
        self.assertIn('version="%s.0"' % os.environ["LAUNCH_VERSION"], identity)
        self.assertEqual(read.get("run level"), RUN_LEVEL_REQUIRE_ADMIN)
        self.assertEqual(read.get("ui access"), "0")
        self.assertEqual(read["os"], list(rules.SUPPORTED_OS.values()))
        self.assertEqual(read["element"], [])


if __name__ == "__main__":
    unittest.main()
