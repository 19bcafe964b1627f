"""An Authenticode signature does not disturb how Windows loads the program: a signed launch.exe
does its whole job."""
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import winerun as w

ROOT = Path(__file__).resolve().parents[2]
sys.path[:0] = [str(ROOT / "tests" / "release"), str(ROOT / "tests" / "binary")]
from pe_file import PeFile  # noqa: E402
from throwaway_ca import make_signing_certificate  # noqa: E402


class SignedLaunch(w.WineTest):
    def setUp(self):
        w.remove_marker()
        w.set_version("winxp")

    def test_signed_launcher_starts_the_installer_and_writes_the_marker(self):
        with tempfile.TemporaryDirectory() as scratch:
            _, certificate, key = make_signing_certificate(scratch)
            folder = w.stage("signed")
            signed = Path(scratch) / "launch.exe"
            subprocess.run([ROOT / "scripts" / "sign.sh", folder / "launch.exe", signed],
                           check=True, timeout=60,
                           env={**os.environ, "LAUNCH_SIGN_CERT": str(certificate),
                                "LAUNCH_SIGN_KEY": str(key)})
            signed.replace(folder / "launch.exe")
        self.assertTrue(PeFile(folder / "launch.exe").has_signature())

        run = w.run_launch(folder / "launch.exe", ["-s"])

        self.assertEqual(run.code, 0)
        self.assertEqual(w.setup_command_lines(folder),
                         ['"C:\\signed\\Setup.exe"' + w.SILENT_SUFFIX])
        self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER)


if __name__ == "__main__":
    unittest.main()
