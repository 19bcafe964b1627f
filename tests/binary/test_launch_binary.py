"""The shipped 32-bit launch.exe: a GUI program that every Windows from 98 on loads."""
import os
import unittest

from pe_file import PeFile

WINDOWS_OWN_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll", "advapi32.dll"}
# Functions that Windows 98, Me or 2000 do not have; the launcher looks up what it needs of
# newer Windows at run time instead.
NEWER_THAN_2000 = {
    "GetErrorMode", "IsWow64Process", "GetModuleHandleExA", "GetModuleHandleExW",
    "AddVectoredExceptionHandler", "RemoveVectoredExceptionHandler", "GetTickCount64",
    "InitializeCriticalSectionEx", "InitOnceExecuteOnce", "FlsAlloc", "FlsGetValue",
    "FlsSetValue", "FlsFree", "GetSystemTimePreciseAsFileTime", "SetThreadStackGuarantee",
    "RtlCaptureContext", "RtlVirtualUnwind", "RtlLookupFunctionEntry", "GetNativeSystemInfo",
    "K32EnumProcesses", "K32EnumProcessModules", "K32GetModuleBaseNameA", "GetProcessId",
    "CreateSymbolicLinkA", "GetFinalPathNameByHandleA", "QueryFullProcessImageNameA",
    "SetDllDirectoryA", "AttachConsole", "GetLogicalProcessorInformation",
    "EnumProcesses", "EnumProcessModules", "GetModuleBaseNameA",
}


class LaunchBinary(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = PeFile(os.environ["LAUNCH_EXE"])

    def test_is_a_32_bit_gui_program_for_subsystem_4_0(self):
        self.assertEqual(self.pe.magic, 0x10B, "PE32")
        self.assertEqual(self.pe.machine, 0x14C, "i386")
        self.assertEqual(self.pe.subsystem, 2, "Windows GUI")
        self.assertEqual(self.pe.subsystem_version, (4, 0))
        self.assertEqual(self.pe.os_version, (4, 0))

    def test_imports_only_windows_own_dlls_and_no_process_status_library(self):
        imports = self.pe.imports()
        self.assertTrue(imports)
        for dll in imports:
            self.assertIn(dll.lower(), WINDOWS_OWN_DLLS)
        self.assertNotIn("psapi.dll", {dll.lower() for dll in imports})

    def test_imports_nothing_newer_than_windows_2000(self):
        imported = {name for functions in self.pe.imports().values() for name in functions}
        self.assertEqual(imported & NEWER_THAN_2000, set())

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


if __name__ == "__main__":
    unittest.main()
