"""The release packagers get: the same launch.exe from every build of the same source, whatever
its path and time; the same zip from every run of scripts/release.sh; and a signature when a
certificate is given."""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "binary"))
from manifest_rules import RT_MANIFEST  # noqa: E402
from pe_file import PeFile  # noqa: E402
from throwaway_ca import make_signing_certificate  # noqa: E402

SOURCE = Path(os.environ["LAUNCH_SOURCE_DIR"])
PRESET_EXE = Path(os.environ["LAUNCH_EXE"])
ZIP_NAME = "launch-%s-win32.zip" % os.environ["LAUNCH_VERSION"]
MEMBERS = ["launch.exe", "README.txt", "LICENSE.txt", "SHA256SUMS"]


def copy_source(destination):
    """A clean copy of the source: the files git tracks, as the work tree holds them."""
    listed = subprocess.run(["git", "ls-files", "-z"], cwd=SOURCE, check=True,
                            capture_output=True).stdout.decode().split("\0")
    for name in filter(None, listed):
        if (SOURCE / name).is_file():
            (destination / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(SOURCE / name, destination / name)


def release(tree, *options, **environment):
    """Runs scripts/release.sh in a source tree; returns (the zip's bytes, what it printed)."""
    result = subprocess.run(["scripts/release.sh", *options], cwd=tree, check=True, timeout=900,
                            env={**os.environ, **environment}, capture_output=True, text=True)
    return (tree / "dist" / ZIP_NAME).read_bytes(), result.stdout


def members(zip_bytes, folder):
    """Extracts a release zip into folder; returns its member names in stored order."""
    folder.mkdir(parents=True)
    zip_path = folder / ZIP_NAME
    zip_path.write_bytes(zip_bytes)
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(folder)
        return archive.namelist()


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


class Release(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="launch-release-"))
        cls.first = cls.work / "first" / "launch"
        cls.second = cls.work / "somewhere" / "else" / "src"
        copy_source(cls.first)
        copy_source(cls.second)
        cls.first_zip, cls.first_output = release(cls.first)
        cls.second_zip, _ = release(cls.second)
        cls.rerun_zip, _ = release(cls.first)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_every_build_and_every_run_give_the_same_bytes(self):
        self.assertEqual(self.second_zip, self.first_zip, "a tree at another path")
        self.assertEqual(self.rerun_zip, self.first_zip, "the same tree again")
        folder = self.work / "unsigned"
        self.assertEqual(members(self.first_zip, folder), MEMBERS)
        self.assertEqual((folder / "launch.exe").read_bytes(), PRESET_EXE.read_bytes(),
                         "the release's launch.exe is the win32 preset's")

    def test_an_edit_of_the_manifest_alone_rebuilds_launch_exe(self):
        # The second tree's zip is already taken; its build folder is built again after the edit.
        template = self.second / "src" / "launch.manifest.in"
        original = template.read_text()
        edited = original.replace('name="launch"', 'name="launch.edited"')
        self.assertNotEqual(edited, original)
        template.write_text(edited)
        subprocess.run(["cmake", "--build", "build/release", "--target", "launch"],
                       cwd=self.second, check=True, timeout=300, capture_output=True)
        rebuilt = PeFile(self.second / "build" / "release" / "bin" / "launch.exe")
        self.assertIn(b'name="launch.edited"', rebuilt.resources(RT_MANIFEST).get(1, b""))

    def test_unsigned_release_holds_its_checksums_and_licence(self):
        folder = self.work / "contents"
        members(self.first_zip, folder)
        self.assertFalse(PeFile(folder / "launch.exe").has_signature())
        self.assertIn("SHA-256 of launch.exe: " + sha256(folder / "launch.exe"),
                      self.first_output.splitlines())
        sums = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=folder,
                              capture_output=True, text=True)
        self.assertEqual(sums.returncode, 0, sums.stdout + sums.stderr)
        self.assertEqual(len(sums.stdout.splitlines()), 3)

    def test_text_files_have_windows_line_ends_and_the_sources_words(self):
        folder = self.work / "text"
        members(self.first_zip, folder)
        for member, source in [("README.txt", "docs/packagers.txt"), ("LICENSE.txt", "LICENSE")]:
            with self.subTest(member=member):
                data = (folder / member).read_bytes()
                self.assertTrue(data.endswith(b"\r\n"))
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "a line without CR")
                self.assertEqual(data.count(b"\r"), data.count(b"\r\n"), "a CR without LF")
                self.assertEqual(data.replace(b"\r\n", b"\n"), (SOURCE / source).read_bytes())

    def test_signed_release_verifies_against_its_authority_and_passes_the_binary_checks(self):
        ca, certificate, key = make_signing_certificate(self.work)
        # The packager's key is protected by a password, handed over in a file.
        password = self.work / "password.txt"
        password.write_text("throw-away password\n")
        locked_key = self.work / "signer-locked.key"
        subprocess.run(["openssl", "pkey", "-in", key, "-aes256", "-passout",
                        "file:%s" % password, "-out", locked_key], check=True, timeout=60)
        signed_zip, output = release(self.first, "--cert", str(certificate), "--key",
                                     str(locked_key), "--pass-file", str(password))
        folder = self.work / "signed"
        members(signed_zip, folder)
        signed = folder / "launch.exe"

        verify = subprocess.run(["osslsigncode", "verify", "-CAfile", ca, "-in", signed],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)
        self.assertTrue(PeFile(signed).has_signature())
        self.assertIn("SHA-256 of launch.exe: " + sha256(signed), output.splitlines())
        checks = subprocess.run([sys.executable, "-m", "unittest", "test_launch_binary"],
                                cwd=HERE.parent / "binary", capture_output=True, text=True,
                                env={**os.environ, "LAUNCH_EXE": str(signed)}, timeout=60)
        self.assertEqual(checks.returncode, 0, checks.stderr)


if __name__ == "__main__":
    unittest.main()
