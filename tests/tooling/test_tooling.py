"""The project's own tooling says what is wrong in one line that names it: set-up on a system it
does not support, a slip table that a change to the source left behind, a bill of materials
asked for without the distribution its packages come from; the stop after a Wine test ends what
a killed test left; and a pristine 64-bit Wine prefix made without its 32-bit half is made whole
once 32-bit programs run."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import unittest.mock
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "scripts"))
import plant_slips  # noqa: E402

sys.path.insert(0, str(ROOT / "tests" / "harness"))
import prefix as prefix_module  # noqa: E402


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=120, **options)


class Tooling(unittest.TestCase):
    def test_set_up_on_another_system_says_that_debian_12_is_supported(self):
        # The machine's /etc/os-release replaced, for setup.sh alone, in a mount namespace of its
        # own; also where the test command has run set-up already.
        with tempfile.TemporaryDirectory() as scratch:
            release = Path(scratch) / "os-release"
            release.write_text('ID=debian\nVERSION_ID="13"\nPRETTY_NAME="Debian GNU/Linux 13 '
                               '(trixie)"\n')
            done = run(["unshare", "--mount", "sh", "-c",
                        'mount --bind "$0" /etc/os-release && exec "$1"', release,
                        ROOT / "scripts" / "setup.sh"], env={**os.environ, "LAUNCH_SET_UP": "1"})
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertEqual(done.stdout, "")
        self.assertEqual(done.stderr.splitlines(), [
            "scripts/setup.sh supports Debian 12 (bookworm), and this is Debian GNU/Linux 13 "
            "(trixie): build and test on Debian 12, or in a Debian 12 container (docker run -it "
            "debian:12)"])

    def test_a_slip_left_behind_by_a_change_is_named(self):
        name, file, text = plant_slips.SLIPS[0][:3]
        with tempfile.TemporaryDirectory() as scratch:
            # A tree of the files the slips name, each holding its slips' texts once (a text
            # within a longer one is there already): made from the table, so that the test holds
            # whatever the source is now, a slip planted in it included.
            tree = Path(scratch)
            for _, slip_file, slip_text, *_ in sorted(plant_slips.SLIPS,
                                                      key=lambda slip: -len(slip[2])):
                path = tree / slip_file
                path.parent.mkdir(parents=True, exist_ok=True)
                held = path.read_text() if path.exists() else ""
                if slip_text not in held:
                    path.write_text(held + "\n" + slip_text + "\n")
            self.assertEqual(run([sys.executable, ROOT / "scripts" / "plant_slips.py", "--check",
                                  tree]).returncode, 0, "the table fits the source")
            source = (tree / file).read_text()
            # A reformatted line, and a copy of the line: either way the slip no longer applies.
            for changed, count in [(source.replace(text, text.replace(" ", "  ")), "0 times"),
                                   (source + text, "2 times")]:
                with self.subTest(count=count):
                    (tree / file).write_text(changed)
                    done = run([sys.executable, ROOT / "scripts" / "plant_slips.py", "--check",
                                tree])
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(done.stderr.splitlines(), [
                        "stale slip %r: its text is %s, not once, in %s: change the slip with "
                        "the code" % (name, count, file)])

    def test_the_kept_googletest_is_named_by_every_file_it_is_made_from(self):
        # A copy of what scripts/windows_gtest.sh reads; each of those files changed in turn must
        # name another folder, or a Windows build would link a library made by the old recipe.
        made_from = ["CMakeLists.txt", "CMakePresets.json", "cmake/mingw-i686.cmake",
                     "tests/gtest_port/gtest.cmake",
                     "tests/gtest_port/gtest/internal/custom/gtest-port.h"]
        with tempfile.TemporaryDirectory() as scratch:
            tree = Path(scratch)
            for name in ["scripts/windows_gtest.sh", *made_from]:
                (tree / name).parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(ROOT / name, tree / name)

            def folder():
                done = run([tree / "scripts" / "windows_gtest.sh", "folder", "i686"])
                self.assertEqual(done.returncode, 0, done.stderr)
                return done.stdout.strip()

            first = folder()
            self.assertEqual(folder(), first, "the same files name the same folder")
            named = {first}
            for name in made_from:
                with self.subTest(changed=name):
                    with open(tree / name, "a") as changed:
                        changed.write("\n")
                    named.add(folder())
                    self.assertEqual(len(named), made_from.index(name) + 2, named)

    def test_a_bill_of_materials_needs_the_distribution_named(self):
        done = run([sys.executable, ROOT / "scripts" / "sbom.py", "1.0.0", "0", "commit",
                    "bookworm", "out.json", "launch.exe", "launch.components.json"])
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.splitlines(), [
            "sbom.py: the distribution 'bookworm' is not a Debian release as a package URL names "
            "it (debian-12); give the one whose packages the build linked"])

    def test_a_test_variable_not_declared_is_refused_and_a_declared_one_given(self):
        with tempfile.TemporaryDirectory() as folder:
            script = Path(folder) / "environment.cmake"
            script.write_text(
                "cmake_policy(VERSION 3.25)\n"
                "include(%s)\n"
                "test_environment(GIVEN LAUNCH_EXE a.exe TZ Asia/Tokyo)\n"
                "message(STATUS \"given: ${GIVEN}\")\n"
                "test_environment(REFUSED LAUNCH_EXEC a.exe)\n"
                % (ROOT / "cmake" / "test_environment.cmake"))
            done = run(["cmake", "-P", script])
        self.assertNotEqual(done.returncode, 0, done.stdout)
        self.assertIn("-- given: LAUNCH_EXE=a.exe;TZ=Asia/Tokyo", done.stdout)
        self.assertIn("test_environment: LAUNCH_EXEC is not declared in\n  "
                      "cmake/test_environment.cmake", done.stderr)

    def test_the_stop_after_a_wine_test_ends_only_a_prefix_its_test_left_unmarked(self):
        # The stop ctest runs after a Wine test, as cmake/wine_tests.cmake declares it, with a
        # python3 of this test's own first on the path that notes what it was asked to do.
        with tempfile.TemporaryDirectory() as folder:
            folder = Path(folder)
            (folder / "CMakeLists.txt").write_text(
                "cmake_minimum_required(VERSION 3.25)\nproject(stop NONE)\nenable_testing()\n"
                "include(%s)\nadd_wine_test(a_test TEMPLATE a_template COMMAND true)\n"
                % (ROOT / "cmake" / "wine_tests.cmake"))
            build = folder / "build"
            configured = run(["cmake", "-S", folder, "-B", build])
            self.assertEqual(configured.returncode, 0, configured.stderr)
            listed = run(["ctest", "--test-dir", build, "--show-only=json-v1"])
            stop = next(test for test in json.loads(listed.stdout)["tests"]
                        if test["name"] == "a_test_stop")
            asked = folder / "asked"
            (folder / "python3").write_text('#!/bin/sh\necho "$@" >>%s\n' % asked)
            (folder / "python3").chmod(0o755)
            prefix = build / "prefixes" / "a_test"
            prefix.mkdir(parents=True)
            environment = dict(os.environ, PATH="%s:%s" % (folder, os.environ["PATH"]))
            for marked, expected in [(True, ""), (False, "%s stop %s\n" % (
                    folder / "tests" / "harness" / "prefix.py", prefix))]:
                with self.subTest(marked=marked):
                    (prefix / prefix_module.ENDED).unlink(missing_ok=True)
                    if marked:
                        (prefix / prefix_module.ENDED).touch()
                    asked.write_text("")
                    done = run(stop["command"], env=environment)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(asked.read_text(), expected)

    def test_a_64_bit_pristine_prefix_without_its_32_bit_half_is_made_again_once_they_run(self):
        # wineboot makes a 64-bit prefix's 32-bit half with 32-bit programs: one made while they
        # did not run lacks it, and no 32-bit program starts in its copies. Here wineboot's making
        # is a folder with or without the half's kernel32.dll, and whether they run is given.
        def half(prefix):
            return prefix / "drive_c" / "windows" / "syswow64" / "kernel32.dll"

        cases = [  # kind, kept with its half, 32-bit programs run, made again
            ("win64", False, True, True),
            ("win64", False, False, False),
            ("win64", True, True, False),
            ("win32", False, True, False),
        ]
        for kind, whole, running, remade in cases:
            with self.subTest(kind=kind, whole=whole, running=running), \
                    tempfile.TemporaryDirectory() as folder:
                folder = Path(folder)
                kept = folder / kind
                half(kept).parent.mkdir(parents=True)
                if whole:
                    half(kept).touch()
                made = []

                def make(path):
                    made.append(path)
                    half(path).parent.mkdir(parents=True)
                    half(path).touch()

                (folder / "wine32").touch()
                patched = {"PRISTINE_FOLDER": folder, "WINE32_LOADER": folder / "wine32",
                           "pristine_path": lambda: kept, "make_pristine": make,
                           "runs_32_bit": lambda: running}
                with unittest.mock.patch.multiple(prefix_module, **patched), \
                        unittest.mock.patch.dict(os.environ, WINEARCH=kind):
                    self.assertEqual(prefix_module.lacks_32_bit_half(kept),
                                     kind == "win64" and not whole)
                    with prefix_module.pristine() as given:
                        self.assertEqual(given, kept)
                self.assertEqual(len(made), 1 if remade else 0)
                self.assertEqual(half(kept).exists(), whole or remade)


if __name__ == "__main__":
    unittest.main()
