"""What launch.exe is made of, as the build derives it from the linker's map: every linked input
belongs to a component whose notice the release carries, an input that no reviewed notice
covers stops the build, and so does, in one line that says what to do, what the derivation
cannot read."""
import os
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

COMPONENTS_PY = Path(__file__).resolve().parents[2] / "cmake" / "components.py"
sys.path.insert(0, str(COMPONENTS_PY.parent))
import components  # noqa: E402

LINK_MAP = Path(os.environ["LAUNCH_MAP"]).read_text()
OBJDUMP = os.environ["OBJDUMP"]
MINGW_LIB = Path("/usr/i686-w64-mingw32/lib")


def with_inputs(*lines, loads=(), one_line=False):
    """The shipped build's map with more archive members (as ld lists them: the file that needed
    each on the next line, or on the same one) and object files."""
    needed_by = " " if one_line else "\n                              "
    members = "".join("%s%smain.cpp.obj (symbol)\n" % (line, needed_by) for line in lines)
    text = LINK_MAP.replace("Archive member included to satisfy reference by file (symbol)\n\n",
                            "Archive member included to satisfy reference by file (symbol)\n\n"
                            + members, 1)
    return "".join("LOAD %s\n" % load for load in loads) + text


class Components(unittest.TestCase):
    def test_every_input_of_the_shipped_build_is_covered(self):
        found = components.classify(components.linked_inputs(LINK_MAP), OBJDUMP)
        own, libraries = found[0], found[1:]
        self.assertEqual(own["name"], "launch")
        self.assertIn("liblaunch_core.a(launcher_app.cpp.obj)", own["inputs"])
        self.assertTrue(libraries)
        for library in libraries:
            with self.subTest(library=library["name"]):
                self.assertTrue(library["package"] and library["version"])
                for part in library["parts"]:
                    self.assertTrue(part["inputs"])
                    self.assertIn("Copyright", part["notice"])
        linked = {name for library in libraries for part in library["parts"]
                  for name in part["inputs"]}
        self.assertTrue(any(name.startswith("libstdc++.a(") for name in linked))
        self.assertTrue(any(name.startswith("crt2.o (mingw-w64-crt/crt/") for name in linked))

    def test_each_quoted_notice_part_runs_to_its_sources_end_mark(self):
        # The GCC notice is quoted from the package's copyright file between marks: a part cut
        # short loses the last lines of the licence's terms.
        found = components.classify(components.linked_inputs(LINK_MAP), OBJDUMP)
        packages = {library["package"] for library in found[1:]
                    if components.GCC_PACKAGE.match(library["package"])}
        self.assertTrue(packages)
        for package in packages:
            source = components.copyright_text(package).splitlines()
            quoted = components.marked_notice("\n".join(source), components.GCC_NOTICE,
                                              package).split("\n")
            for start, end in components.GCC_NOTICE:
                with self.subTest(package=package, part=start):
                    first = next(i for i, line in enumerate(source) if re.search(start, line))
                    last = next(i for i in range(first, len(source)) if re.search(end, source[i]))
                    part = source[first:last + 1]
                    at = quoted.index(part[0])
                    self.assertEqual(quoted[at:at + len(part)], part,
                                     "the part runs from its start mark to its end mark")

    def test_a_part_of_the_runtime_under_terms_not_reviewed_is_refused(self):
        # The floating-point conversions of the runtime, under Lucent's terms, listed by ld on
        # two lines or on one.
        gdtoa = "%s(lib32_libmingwex_a-gdtoa.o)" % (MINGW_LIB / "libmingwex.a")
        for one_line in (False, True):
            with self.subTest(one_line=one_line), self.assertRaisesRegex(
                    components.Uncovered,
                    r"gdtoa\.o\) \(mingw-w64-crt/gdtoa/gdtoa\.c\): licence Lucent"):
                components.classify(
                    components.linked_inputs(with_inputs(gdtoa, one_line=one_line)), OBJDUMP)

    def test_a_member_listed_in_a_form_it_does_not_read_is_refused_not_skipped(self):
        with self.assertRaisesRegex(components.Unreadable, r"'libstray\.a\[stray\.o\]"):
            components.linked_inputs(with_inputs("libstray.a[stray.o]"))

    def test_a_library_of_another_package_or_of_none_is_refused(self):
        foreign = "/usr/lib/gcc/x86_64-linux-gnu/12/crtbegin.o"
        stray = "/tmp/stray-object.o"
        with self.assertRaises(components.Uncovered) as refused:
            components.classify(components.linked_inputs(with_inputs(loads=[foreign, stray])),
                                OBJDUMP)
        self.assertRegex(str(refused.exception), r"crtbegin\.o: package libgcc-12-dev has no notice")
        self.assertIn("stray-object.o: installed by no Debian package", str(refused.exception))

    def test_without_a_notice_for_its_licence_the_runtime_is_refused(self):
        reviewed = dict(components.LICENCES)
        del components.LICENCES["ZPL-2.1"]
        self.addCleanup(components.LICENCES.update, reviewed)
        with self.assertRaisesRegex(components.Uncovered, r"libkernel32\.a\(.*licence ZPL-2\.1"):
            components.classify(components.linked_inputs(LINK_MAP), OBJDUMP)


class WhatItCannotRead(unittest.TestCase):
    def test_without_dpkg_it_says_so_in_one_line(self):
        with tempfile.TemporaryDirectory() as scratch:
            done = subprocess.run(
                [sys.executable, COMPONENTS_PY, os.environ["LAUNCH_MAP"], OBJDUMP,
                 Path(scratch) / "components.json"], capture_output=True, text=True, timeout=60,
                env={**os.environ, "PATH": scratch})
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.splitlines(), [
            "components.py: dpkg is not installed: the components and their notices are read "
            "from Debian's package database; build on Debian 12"])

    def test_a_changed_copyright_text_is_named_with_what_to_do(self):
        text = "GCC is Copyright (C) the authors\nand no list of runtime libraries after it\n"
        with self.assertRaisesRegex(components.Unreadable,
                                    r"^the copyright file of gcc-mingw-w64-i686-win32 has no line "
                                    r"matching '\^ - libvtv\$' any more: .* update GCC_NOTICE"):
            components.marked_notice(text, components.GCC_NOTICE, "gcc-mingw-w64-i686-win32")


if __name__ == "__main__":
    unittest.main()
