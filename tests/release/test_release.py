"""The release packagers get: the same launch.exe and launchcheck.exe from every build of the
same source, whatever its path and time; the same zip from every run of scripts/release.sh, dated
by its commit; the notices and the bill of materials of what each program links; and signatures
when a certificate is given."""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

from manifest_rules import RT_MANIFEST
import pe_file
from pe_file import PeFile
from throwaway_ca import make_signing_certificate

HERE = Path(__file__).resolve().parent

SOURCE = Path(os.environ["LAUNCH_SOURCE_DIR"])
PRESET_EXE = Path(os.environ["LAUNCH_EXE"])
PRESET_CHECK_EXE = Path(os.environ["LAUNCHCHECK_EXE"])
PROGRAMS = ["launch.exe", "launchcheck.exe"]
VERSION = os.environ["LAUNCH_VERSION"]
VALIDATOR = Path(os.environ["LAUNCH_SBOM_VALIDATOR"]) / "validate.js"
ZIP_NAME = "launch-%s-win32.zip" % VERSION
MEMBERS = PROGRAMS + ["README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "launch.cdx.json",
           "setup-wrapper.c", "SHA256SUMS"]
# The date of a release built outside a git checkout, without SOURCE_DATE_EPOCH: 2020-01-01.
FIXED_DATE = 1577836800


def git(*args, cwd=SOURCE):
    return subprocess.run(["git", *args], cwd=cwd, check=True, capture_output=True,
                          text=True).stdout.strip()


def copy_source(destination):
    """A copy of the source: a checkout of the commit the source is at, holding the files git
    tracks as the work tree holds them."""
    git("clone", "-q", "--no-hardlinks", str(SOURCE), str(destination))
    listed = git("ls-files", "-z").split("\0")
    for name in filter(None, listed):
        if (SOURCE / name).is_file():
            (destination / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(SOURCE / name, destination / name)


def release(tree, *options, **environment):
    """Runs scripts/release.sh in a source tree; returns (the zip's bytes, what it printed)."""
    result = subprocess.run(["scripts/release.sh", *options], cwd=tree, timeout=900,
                            env={**os.environ, **environment}, capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError("scripts/release.sh in %s ended with %d:\n%s%s" % (
            tree, result.returncode, result.stdout, result.stderr))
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
        # One build of the release, in a copy of the source at another path, at another time: the
        # win32 preset's build of the source itself is the build it is compared with.
        cls.first = cls.work / "somewhere" / "else" / "launch"
        copy_source(cls.first)
        # Files git does not track lie beside the source, as a signer's key files may: the release
        # is still the commit's, without changes.
        (cls.first / "signing-key.pem").write_text("not part of the release\n")
        cls.first_zip, cls.first_output = release(cls.first)
        # Again, where the clock is another time zone's (nine hours east of UTC, a rule that needs
        # no zone files): a release's dates are UTC's, not the local clock's.
        cls.rerun_zip, _ = release(cls.first, TZ="JST-9")
        # Outside a git checkout: the tree once its repository is moved away, which leaves the
        # files git tracks (and the build folder, which configures again and restamps what carries
        # the date: a whole build more would prove nothing more). The repository then comes back.
        repository = cls.first / ".git"
        repository.rename(cls.work / "first.git")
        try:
            cls.plain_zip, _ = release(cls.first)
        finally:
            (cls.work / "first.git").rename(repository)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_every_build_and_every_run_give_the_same_bytes(self):
        self.assertEqual(self.rerun_zip, self.first_zip, "the same tree again")
        folder = self.work / "unsigned"
        self.assertEqual(members(self.first_zip, folder), MEMBERS)
        self.assertEqual(PeFile(PRESET_EXE).time_stamp, PeFile(folder / "launch.exe").time_stamp,
                         "the win32 preset's launch.exe is dated by another commit: build it "
                         "again after committing")
        # The rest of the zip is made from the sources, the date, the commit, and what each
        # program links, which the build tells: the same from a build at another path, the zip is.
        for program, built in zip(PROGRAMS, [PRESET_EXE, PRESET_CHECK_EXE]):
            self.assertEqual((folder / program).read_bytes(), built.read_bytes(),
                             "the release's %s is the win32 preset's, built at another path"
                             % program)
            components = program.replace(".exe", ".components.json")
            self.assertEqual((self.first / "build" / "release" / "bin" / components).read_bytes(),
                             (built.parent / components).read_bytes(),
                             "what %s links, as the release's build and the win32 preset's tell"
                             % program)

    def test_the_release_carries_the_date_of_its_commit_and_a_fixed_one_outside_git(self):
        commit_time = int(git("log", "-1", "--format=%ct"))
        for zip_bytes, seconds, where in [(self.first_zip, commit_time, "checkout"),
                                          (self.plain_zip, FIXED_DATE, "plain")]:
            with self.subTest(where=where):
                folder = self.work / ("dates-" + where)
                members(zip_bytes, folder)
                with zipfile.ZipFile(folder / ZIP_NAME) as archive:
                    # A zip keeps the time to two seconds.
                    expected = list(time.gmtime(seconds - seconds % 2)[:6])
                    self.assertEqual({tuple(info.date_time) for info in archive.infolist()},
                                     {tuple(expected)})
                for program in PROGRAMS:
                    self.assertEqual(PeFile(folder / program).time_stamp, seconds, program)

    def test_source_date_epoch_is_the_date_over_the_commits(self):
        # The tree's build folder configured again with SOURCE_DATE_EPOCH set, and launch.exe
        # built; then again without it, for the tests that release from it after this one.
        epoch = 1600000000
        self.addCleanup(self.configure_and_build_launch, os.environ)
        self.configure_and_build_launch(dict(os.environ, SOURCE_DATE_EPOCH=str(epoch)))
        self.assertEqual(PeFile(self.first / "build" / "release" / "bin" / "launch.exe").time_stamp,
                         epoch)

    def configure_and_build_launch(self, environment):
        subprocess.run(["cmake", "build/release"], cwd=self.first, env=environment, check=True,
                       timeout=300, capture_output=True)
        subprocess.run(["cmake", "--build", "build/release", "--target", "launch"],
                       cwd=self.first, env=environment, check=True, timeout=300,
                       capture_output=True)

    def test_an_edit_of_the_manifest_alone_rebuilds_launch_exe(self):
        # The tree's zips are already taken; its build folder is built again after the edit, and
        # once more after the edit is undone, for the tests that release from it after this one.
        template = self.first / "src" / "launch" / "launch.manifest.in"
        original = template.read_text()
        edited = original.replace('name="launch"', 'name="launch.edited"')
        self.assertNotEqual(edited, original)
        self.addCleanup(self.build_launch)
        self.addCleanup(template.write_text, original)
        template.write_text(edited)
        self.build_launch()
        rebuilt = PeFile(self.first / "build" / "release" / "bin" / "launch.exe")
        self.assertIn(b'name="launch.edited"', rebuilt.resources(RT_MANIFEST).get(1, b""))

    def build_launch(self):
        subprocess.run(["cmake", "--build", "build/release", "--target", "launch"],
                       cwd=self.first, check=True, timeout=300, capture_output=True)

    def test_unsigned_release_holds_its_checksums_and_licence(self):
        folder = self.work / "contents"
        members(self.first_zip, folder)
        for program in PROGRAMS:
            self.assertFalse(PeFile(folder / program).has_signature())
            self.assertIn("SHA-256 of %s: %s" % (program, sha256(folder / program)),
                          self.first_output.splitlines())
        sums = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=folder,
                              capture_output=True, text=True)
        self.assertEqual(sums.returncode, 0, sums.stdout + sums.stderr)
        self.assertEqual(len(sums.stdout.splitlines()), len(MEMBERS) - 1)

    def test_text_files_have_windows_line_ends_and_the_sources_words(self):
        folder = self.work / "text"
        members(self.first_zip, folder)
        for member, source in [("README.txt", "docs/packagers.txt"), ("LICENSE.txt", "LICENSE"),
                               ("THIRD-PARTY-NOTICES.txt", None),
                               ("setup-wrapper.c", "examples/setup_wrapper.c")]:
            with self.subTest(member=member):
                data = (folder / member).read_bytes()
                self.assertTrue(data.endswith(b"\r\n"))
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "a line without CR")
                self.assertEqual(data.count(b"\r"), data.count(b"\r\n"), "a CR without LF")
                if source:
                    self.assertEqual(data.replace(b"\r\n", b"\n"),
                                     (SOURCE / source).read_bytes())

    def test_the_pe_checksum_is_what_a_second_implementation_computes(self):
        """Each program's image checksum, recomputed by the PE library Debian packages for its own
        Python (python3-pefile), is the one the file carries, and not zero."""
        folder = self.work / "checksums"
        members(self.first_zip, folder)
        for program in PROGRAMS:
            with self.subTest(program=program):
                told = subprocess.run(
                    ["/usr/bin/python3", "-c", "import pefile, sys; image = pefile.PE(sys.argv[1]); "
                     "print(image.OPTIONAL_HEADER.CheckSum, image.generate_checksum())",
                     str(folder / program)], capture_output=True, text=True, timeout=120)
                self.assertEqual(told.returncode, 0, told.stderr)
                carried, computed = told.stdout.split()
                self.assertNotEqual(carried, "0")
                self.assertEqual(carried, computed)

    def test_the_wrapper_builds_as_the_readme_says(self):
        """The README's command, as it stands there, builds the release's wrapper into a 32-bit
        Windows program without a console, without a warning."""
        folder = self.work / "wrapper"
        members(self.first_zip, folder)
        readme = (folder / "README.txt").read_text()
        command = [line.split() for line in readme.splitlines()
                   if line.strip().startswith("i686-w64-mingw32-gcc ")]
        self.assertEqual(len(command), 1, "the README's build command")
        built = subprocess.run(command[0] + ["-Wall", "-Wextra", "-Werror"], cwd=folder,
                               capture_output=True, text=True)
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)
        program = PeFile(folder / "Setup.exe")
        self.assertEqual(program.machine, pe_file.MACHINE_I386)
        self.assertEqual(program.subsystem, pe_file.SUBSYSTEM_WINDOWS_GUI)

    def test_notices_and_bill_of_materials_tell_what_each_program_links(self):
        folder = self.work / "materials"
        members(self.first_zip, folder)
        linked = {program: [component for component in json.loads(
                      (self.first / "build" / "release" / "bin" /
                       program.replace(".exe", ".components.json")).read_text())["components"]
                      if not component.get("own")] for program in PROGRAMS}
        notices = (folder / "THIRD-PARTY-NOTICES.txt").read_text().replace("\r\n", "\n")
        # A licence's paragraphs as a reader sees them: Debian's copyright files write a blank
        # line of a licence's text as " .", which is no part of it.
        self.assertEqual([line for line in notices.splitlines() if line.strip() == "."], [])
        for program, libraries in linked.items():
            for library in libraries:
                for part in library["parts"]:
                    with self.subTest(program=program, library=library["name"],
                                      licence=part["licence"]):
                        self.assertIn("Package: %s %s" % (library["package"], library["version"]),
                                      notices)
                        self.assertIn("Licence: %s" % part["licence"], notices)
                        self.assertIn("\nLinked into %s:\n" % program, notices)
                        for name in part["inputs"]:
                            self.assertIn("\n  %s\n" % name, notices)
                        self.assertIn("\n".join("  " + line if line else ""
                                                for line in part["notice"].splitlines()), notices)
        # Each notice's holders and licence are those its package's copyright file gives, read
        # here apart from the build's own reading of it.
        for library in (library for program in PROGRAMS for library in linked[program]):
            copyright_file = Path("/usr/share/doc/%s/copyright" % library["package"])
            for part in library["parts"]:
                lines = part["notice"].splitlines()
                if not lines[0].startswith("Copyright: "):
                    continue
                with self.subTest(library=library["name"], holders=lines[0]):
                    text = copyright_file.read_text()
                    self.assertIn("\n" + lines[0].strip(), "\n" + text.replace("\t", " "))
                    self.assertTrue(lines[1].startswith("Licence: "), lines[:2])
                    self.assertIn("\nLicense: " + lines[1][len("Licence: "):], text)
        # A library both programs link is told once.
        for name in {library["name"] for program in PROGRAMS for library in linked[program]}:
            with self.subTest(library=name):
                self.assertEqual(len(re.findall(r"^\d+\. %s$" % re.escape(name), notices, re.M)),
                                 1, notices)
        libraries = [library for program in PROGRAMS for library in linked[program]]

        sbom = folder / "launch.cdx.json"
        validated = subprocess.run(["node", str(VALIDATOR), str(sbom)], capture_output=True,
                                   text=True, timeout=120)
        self.assertEqual(validated.returncode, 0, validated.stdout + validated.stderr)
        bill = json.loads(sbom.read_text())
        launcher = bill["metadata"]["component"]
        self.assertEqual((launcher["name"], launcher["version"]), ("launch", VERSION))
        self.assertEqual(launcher["licenses"], [{"license": {"id": "MIT"}}])
        self.assertEqual(launcher["hashes"], [{"alg": "SHA-256",
                                               "content": sha256(folder / "launch.exe")}])
        commit = {p["name"]: p["value"] for p in launcher["properties"]}["launch:source-commit"]
        changed = git("status", "--porcelain", "--untracked-files=no")
        self.assertEqual(commit, git("rev-parse", "HEAD") + (" with changes" if changed else ""))
        built_on = {p["name"]: p["value"] for p in bill["metadata"]["properties"]}
        self.assertEqual(built_on, {"launch:build-distribution": "debian-12"})
        applications = [c for c in bill["components"] if c["type"] == "application"]
        self.assertEqual([(c["name"], c["version"], c["hashes"]) for c in applications],
                         [("launchcheck", VERSION,
                           [{"alg": "SHA-256", "content": sha256(folder / "launchcheck.exe")}])])
        self.assertEqual(sorted({(c["name"], c["version"]) for c in bill["components"]
                                 if c["type"] == "library"}),
                         sorted({(l["package"], l["version"]) for l in libraries}))
        purls = [c["purl"] for c in bill["components"] if c["type"] == "library"]
        self.assertTrue(all(purl.endswith("&distro=debian-12") for purl in purls), purls)
        licences = {c["name"]: c["licenses"][0]["expression"] for c in bill["components"]
                    if c["type"] == "library"}
        for library in libraries:
            for part in library["parts"]:
                self.assertIn(part["licence"], licences[library["package"]])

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

        for program in PROGRAMS:
            verify = subprocess.run(["osslsigncode", "verify", "-CAfile", ca, "-in",
                                     folder / program], capture_output=True, text=True, timeout=60)
            self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)
            # SHA-256, which Windows requires of a signature today (not SHA-1).
            self.assertIn("Message digest algorithm  : SHA256", verify.stdout)
            self.assertTrue(PeFile(folder / program).has_signature())
        bill = json.loads((folder / "launch.cdx.json").read_text())
        self.assertEqual(bill["metadata"]["component"]["hashes"][0]["content"], sha256(signed),
                         "the bill of materials names the signed file")
        checker = [c for c in bill["components"] if c["name"] == "launchcheck"]
        self.assertEqual([c["hashes"][0]["content"] for c in checker],
                         [sha256(folder / "launchcheck.exe")],
                         "the bill of materials names the signed launchcheck.exe")
        for program in PROGRAMS:
            self.assertIn("SHA-256 of %s: %s" % (program, sha256(folder / program)),
                          output.splitlines())
        checks = subprocess.run([sys.executable, "-m", "unittest", "test_launch_binary"],
                                cwd=HERE.parent / "binary", capture_output=True, text=True,
                                env={**os.environ, "LAUNCH_EXE": str(signed)}, timeout=60)
        self.assertEqual(checks.returncode, 0, checks.stderr)


if __name__ == "__main__":
    unittest.main()
