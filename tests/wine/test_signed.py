"""An Authenticode signature does not disturb how Windows loads the program: a signed launch.exe
does its whole job."""
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

import demo_installer
import launcher
import prefix
from pe_file import PeFile
from throwaway_ca import make_signing_certificate
from wine_test import WineTest

ROOT = Path(__file__).resolve().parents[2]


class SignedLaunch(WineTest):
    def setUp(self):
        super().setUp()
        launcher.remove_marker()
        prefix.set_version("winxp")

    def test_signed_launcher_starts_the_installer_and_writes_the_marker(self):
        with tempfile.TemporaryDirectory() as scratch:
            _, certificate, key = make_signing_certificate(scratch)
            folder = launcher.stage("signed")
            signed = Path(scratch) / "launch.exe"
            subprocess.run([ROOT / "scripts" / "sign.sh", folder / "launch.exe", signed],
                           check=True, timeout=60,
                           env={**os.environ, "LAUNCH_SIGN_CERT": str(certificate),
                                "LAUNCH_SIGN_KEY": str(key)})
            signed.replace(folder / "launch.exe")
        self.assertTrue(PeFile(folder / "launch.exe").has_signature())

        run = launcher.run_launch(folder / "launch.exe", ["-s"])

        self.assertEqual(run.code, 0)
        self.assertEqual(demo_installer.command_lines(folder),
                         ['"C:\\signed\\Setup.exe"' + launcher.SILENT_SUFFIX])
        self.assertEqual(launcher.marker_file().read_bytes(), launcher.MARKER)


if __name__ == "__main__":
    unittest.main()
