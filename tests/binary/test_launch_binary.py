"""The shipped 32-bit launch.exe: a GUI program that every Windows from 98 on loads."""
import os
import unittest

import manifest_rules as rules
import pe_file
from pe_file import PeFile

# Every function the shipped launch.exe may import, by DLL: each one is exported by the KERNEL32,
# USER32 and MSVCRT of Windows 95, 98 and Me, so that the launcher loads there (it classifies those
# versions and still writes the marker). The wide-character ones are exported there as stubs,
# which is enough to load; the C++ runtime only calls them on Windows NT. What newer Windows offer
# (IsWow64Process, the process-status functions) is looked up at run time instead.
ALLOWED_IMPORTS = {
    "kernel32.dll": {
        "CloseHandle", "CreateFileA", "CreateSemaphoreW", "CreateToolhelp32Snapshot",
        "DeleteCriticalSection", "EnterCriticalSection", "FreeLibrary", "GetCommandLineA",
        "GetCurrentProcess", "GetCurrentThreadId", "GetFileInformationByHandle", "GetLastError",
        "GetModuleFileNameA", "GetModuleHandleA", "GetModuleHandleW", "GetProcAddress",
        "GetStartupInfoA", "GetSystemDirectoryA", "GetVersionExA", "InitializeCriticalSection",
        "IsDBCSLeadByte", "LeaveCriticalSection", "LoadLibraryA", "LoadLibraryW", "OpenProcess",
        "OutputDebugStringA", "Process32First", "Process32Next", "ReleaseSemaphore",
        "SetCurrentDirectoryA", "SetErrorMode", "SetLastError", "SetUnhandledExceptionFilter",
        "Sleep", "TlsAlloc", "TlsFree", "TlsGetValue", "TlsSetValue", "VirtualProtect",
        "VirtualQuery", "WaitForSingleObject", "WinExec", "WriteFile",
    },
    "user32.dll": {"CharUpperBuffA", "MessageBoxA"},
    "msvcrt.dll": {
        "__getmainargs", "__initenv", "__p__acmdln", "__p__commode", "__p__fmode",
        "__set_app_type", "__setusermatherr", "_amsg_exit", "_cexit", "_close", "_errno",
        "_initterm", "_iob", "_onexit", "_read", "abort", "calloc", "exit", "fprintf", "free",
        "fwrite", "malloc", "memchr", "memcmp", "memcpy", "memmove", "memset", "realloc",
        "signal", "strcmp", "strlen", "strncmp", "vfprintf",
    },
}


class LaunchBinary(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = PeFile(os.environ["LAUNCH_EXE"])

    def test_is_a_32_bit_gui_program_for_subsystem_4_0(self):
        self.assertEqual(self.pe.magic, pe_file.PE32)
        self.assertEqual(self.pe.machine, pe_file.MACHINE_I386)
        self.assertEqual(self.pe.subsystem, pe_file.SUBSYSTEM_WINDOWS_GUI)
        self.assertEqual(self.pe.subsystem_version, (4, 0))
        self.assertEqual(self.pe.os_version, (4, 0))

    def test_imports_only_allowed_functions_of_windows_own_dlls(self):
        imports = self.pe.imports()
        self.assertTrue(imports)
        unexpected = sorted("%s!%s" % (dll, function) for dll, functions in imports.items()
                            for function in functions
                            if function not in ALLOWED_IMPORTS.get(dll.lower(), ()))
        self.assertEqual(unexpected, [], "imports outside the allow-list")

    def test_carries_no_debug_symbols(self):
        self.assertEqual((self.pe.symbol_table, self.pe.symbol_count), (0, 0))
        self.assertFalse([name for name, *_ in self.pe.sections if name.startswith(".debug")])
        self.assertEqual(self.pe.directories[6], (0, 0), "no debug directory")

    def test_carries_a_version_resource(self):
        self.assertTrue(self.pe.has_resources())
        strings = self.pe.version_strings()
        self.assertEqual(strings.get("FileDescription"), "Silent-install launcher")
        self.assertEqual(strings.get("ProductName"), "launch")
        self.assertEqual(strings.get("FileVersion"), os.environ["LAUNCH_VERSION"])
        self.assertEqual(strings.get("ProductVersion"), os.environ["LAUNCH_VERSION"])


class Manifest(unittest.TestCase):
    """The application manifest by which Vista and later decide how to start launch.exe, and
    which XP and Server 2003 must still accept."""

    @classmethod
    def setUpClass(cls):
        cls.pe = PeFile(os.environ["LAUNCH_EXE"])
        cls.manifests = cls.pe.resources(rules.RT_MANIFEST)
        cls.data = cls.manifests.get(rules.CREATEPROCESS_MANIFEST_RESOURCE_ID, b"")

    def test_is_the_one_manifest_resource_id_1(self):
        self.assertEqual(list(self.manifests), [rules.CREATEPROCESS_MANIFEST_RESOURCE_ID])

    def test_is_utf8_text_with_the_xml_declaration(self):
        self.assertTrue(self.data.startswith(rules.XML_DECLARATION), self.data[:80])
        self.data.decode("utf-8")

    def test_every_start_tag_declares_at_most_one_namespace(self):
        # Two declarations of one namespace in a start tag (a prefix and the default) crash XP
        # SP2 and Server 2003 without SP1; one declaration a tag rules that out.
        for name, declarations in rules.namespace_declarations(self.data):
            with self.subTest(element=name):
                self.assertLessEqual(len(declarations), 1, declarations)

    def test_trust_info_declares_its_own_namespace(self):
        trust = [declarations for name, declarations in rules.namespace_declarations(self.data)
                 if name == "trustInfo"]
        self.assertEqual(len(trust), 1, "one trustInfo, without a prefix")
        self.assertEqual(len(trust[0]), 1)
        attribute, namespace = trust[0][0]
        self.assertEqual(attribute, "xmlns")
        self.assertIn(namespace, rules.TRUST_NAMESPACES)

    def test_asks_for_an_administrator_and_names_vista_to_windows_11_and_nothing_else(self):
        found = rules.elements(self.data)
        trust = next((tag[1:tag.index("}")] for tag, _ in found
                      if tag.endswith("}trustInfo")), None)
        self.assertIn(trust, rules.TRUST_NAMESPACES)
        name = found[1][1].get("name", "") if len(found) > 1 else ""
        self.assertRegex(name, r"^[A-Za-z0-9.]+$", "the assembly's name")
        self.assertEqual(found, rules.expected_elements(
            trust, name, rules.architecture(self.pe), os.environ["LAUNCH_VERSION"]))


if __name__ == "__main__":
    unittest.main()
