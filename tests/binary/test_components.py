"""What launch.exe is made of, as the build derives it from the linker's map: every linked input
belongs to a component whose notice the release carries, and an input that no reviewed notice
covers stops the build."""
import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "cmake"))
import components  # noqa: E402

LINK_MAP = Path(os.environ["LAUNCH_MAP"]).read_text()
OBJDUMP = os.environ["OBJDUMP"]
MINGW_LIB = Path("/usr/i686-w64-mingw32/lib")


def with_inputs(*lines, loads=()):
    """The shipped build's map with more archive members (as ld lists them) and object files."""
    members = "".join("%s\n                              main.cpp.obj (symbol)\n" % line
                      for line in lines)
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

    def test_a_part_of_the_runtime_under_terms_not_reviewed_is_refused(self):
        # The floating-point conversions of the runtime, under Lucent's terms.
        gdtoa = "%s(lib32_libmingwex_a-gdtoa.o)" % (MINGW_LIB / "libmingwex.a")
        with self.assertRaisesRegex(components.Uncovered,
                                    r"gdtoa\.o\) \(mingw-w64-crt/gdtoa/gdtoa\.c\): licence Lucent"):
            components.classify(components.linked_inputs(with_inputs(gdtoa)), OBJDUMP)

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


if __name__ == "__main__":
    unittest.main()
