"""The shipped 32-bit launchcheck.exe: a console program that Windows 2000 and later load, that
imports nothing 2000 lacks, and declares what it is before it runs."""
import os
import re
import unittest
from pathlib import Path

import manifest_rules as rules
import pe_file
from pe_file import PeFile

# The Windows DLLs it may import from, and what 2000 lacks, which it looks up at run time instead.
ALLOWED_DLLS = {"kernel32.dll", "advapi32.dll", "user32.dll", "version.dll", "msvcrt.dll"}
LOOKED_UP = {"IsWow64Process", "DebugSetProcessKillOnExit", "DebugActiveProcessStop",
             "RtlGetVersion", "GetTickCount64", "IsProcessInJob", "QueryFullProcessImageNameA",
             "GetModuleFileNameExA"}
RT_RCDATA = 10


class LaunchCheckBinary(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = PeFile(os.environ["LAUNCHCHECK_EXE"])

    def test_is_a_32_bit_console_program_for_windows_2000_and_later(self):
        self.assertEqual(self.pe.magic, pe_file.PE32)
        self.assertEqual(self.pe.machine, pe_file.MACHINE_I386)
        self.assertEqual(self.pe.subsystem, pe_file.SUBSYSTEM_WINDOWS_CONSOLE)
        self.assertEqual(self.pe.subsystem_version, (5, 0))

    def test_imports_nothing_that_windows_2000_lacks(self):
        imports = self.pe.imports()
        self.assertEqual({dll.lower() for dll in imports} - ALLOWED_DLLS, set())
        imported = {function for functions in imports.values() for function in functions}
        self.assertEqual(imported & LOOKED_UP, set(), "looked up at run time instead")

    def test_writes_no_registry_value_and_uses_no_network(self):
        # Neither imported nor looked up by name at run time (a name it looks up is a string in
        # the program): no registry write, no network library.
        imported = {function for functions in self.pe.imports().values() for function in functions}
        writes = {name for name in imported
                  if re.match(r"Reg(Set|Create|Delete|Save|Replace|Restore|Load)", name)}
        self.assertEqual(writes, set())
        data = Path(os.environ["LAUNCHCHECK_EXE"]).read_bytes().lower()
        for library in (b"ws2_32", b"wsock32", b"wininet", b"winhttp", b"urlmon", b"mswsock"):
            self.assertNotIn(library, data)
        for name in (b"regsetvalue", b"regcreatekey"):
            self.assertNotIn(name, data)

    def test_carries_no_debug_symbols(self):
        self.assertEqual((self.pe.symbol_table, self.pe.symbol_count), (0, 0))
        self.assertFalse([name for name, *_ in self.pe.sections if name.startswith(".debug")])

    def test_carries_its_version_and_the_stand_in_installer(self):
        strings = self.pe.version_strings()
        self.assertEqual(strings.get("FileDescription"),
                         "Self-test and trace of the silent-install launcher")
        self.assertEqual(strings.get("FileVersion"), os.environ["LAUNCH_VERSION"])
        stand_in = self.pe.resources(RT_RCDATA).get(1, b"")
        self.assertTrue(stand_in.startswith(b"MZ"), "a program")
        self.assertIn(b"setup-log.txt", stand_in)

    def test_manifest_runs_it_as_its_invoker_in_the_shape_xp_accepts(self):
        data = self.pe.resources(rules.RT_MANIFEST).get(rules.CREATEPROCESS_MANIFEST_RESOURCE_ID, b"")
        self.assertTrue(data.startswith(rules.XML_DECLARATION), data[:80])
        for name, declarations in rules.namespace_declarations(data):
            with self.subTest(element=name):
                self.assertLessEqual(len(declarations), 1, declarations)
        self.assertRegex(data.decode("utf-8"),
                         r'<requestedExecutionLevel level="asInvoker" uiAccess="false"/>')
        self.assertIn('version="%s.0"' % os.environ["LAUNCH_VERSION"], data.decode("utf-8"))


if __name__ == "__main__":
    unittest.main()
