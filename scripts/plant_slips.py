#!/usr/bin/env python3
"""How many of a programmer's slips the tests notice: a measurement, printed, not a test.

  scripts/plant_slips.py TREE [--wine [--only REGEX]] [NAME...]
  scripts/plant_slips.py --check [TREE]

--check builds and runs nothing: it only finds each slip's text in its file, exactly once, in TREE
(this checkout by default), and names every slip that a change to the source left behind, so that
the table is kept with the code (the test command runs it first).

TREE is a scratch copy of the source (a clone of a commit); the script changes its files. Each
slip below is planted there alone: the unit tests (the native preset) run against it, and with
--wine the Wine tests of the 64-bit build run against every slip the unit tests let through and
against the slips of the Windows-only code, which only they can see; a slip marked "win32" is
one only the shipped 32-bit build under WOW64 can show, and the 32-bit stage runs against it.
Then the file is restored. A slip that does not compile counts as neither caught nor survived.
--only REGEX runs only the Wine tests whose names match (and their fixtures), for a quicker
measure of slips whose tests are known: a catch is a catch, but a slip that survives them says
only that those tests let it through, and is marked so.

Each slip says what it would change for a user, or "none" and why, so that a survivor's weight
is known.
A slip that takes away the last use of a constant keeps the constant named: clang, which builds the
unit tests, refuses an unused one, and the slip would count as not compiling.
"""
import re
import subprocess
import sys
import time
from pathlib import Path

# (name, file, text, replacement, what a user would see[, "win32"])
SLIPS = [
    # app/
    ("module buffer one short", "src/launch/app/launcher_app.cpp", "kModuleNameBufferSize = 512",
     "kModuleNameBufferSize = 511", "a 511-byte program path loses its last byte"),
    ("module path not terminated", "src/launch/app/launcher_app.cpp",
     "    buffer[sizeof buffer - 1] = '\\0';\n", "",
     "a path that fills the buffer is read past its end"),
    ("backslash at 0 not cut", "src/launch/app/launcher_app.cpp", "if (backslash >= 0)",
     "if (backslash > 0)", "none: a module path never has its only backslash first"),
    ("directory without its backslash", "src/launch/app/launcher_app.cpp",
     "directory.resize(static_cast<std::size_t>(backslash) + 1)",
     "directory.resize(static_cast<std::size_t>(backslash))", "the installer path is wrong"),
    ("no current directory", "src/launch/app/launcher_app.cpp",
     "    windows.SetCurrentDirectoryA(m_strAppDir.c_str());\n", "",
     "an installer that finds its files by relative path fails"),
    ("silent suffix spacing", "src/launch/app/launcher_app.cpp", '" -s -f2\\""', '" -s -f2 \\""',
     "the installer gets a wrong log switch"),
    ("Run box inverted", "src/launch/app/launcher_app.cpp", "if (g_bDebug) windows.MessageBoxA",
     "if (!g_bDebug) windows.MessageBoxA", "unattended runs stop at a box"),
    ("installer shown", "src/launch/app/launcher_app.cpp",
     "windows.WinExec(commandLine.c_str(), platform::kShowHidden)",
     "windows.WinExec(commandLine.c_str(), 1)", "the installer's window shows"),
    ("final pause halved", "src/launch/app/launcher_app.cpp", "kFinalPauseMs = 2000",
     "kFinalPauseMs = 1000", "the marker comes a second early"),
    ("no launch on Vista x64", "src/launch/app/launcher_app.cpp", " || kind == OS_VISTA_X64", "",
     "64-bit Vista starts nothing"),
    ("no wait", "src/launch/app/launcher_app.cpp",
     "        WaitForSetup(windows, m_processList, kInstallerSuffix);\n",
     "        static_cast<void>(kInstallerSuffix);\n",
     "the marker comes while the installer runs"),
    ("suffix in lower case", "src/launch/app/launcher_app.cpp", 'kInstallerSuffix[] = ".TMP"',
     'kInstallerSuffix[] = ".tmp"', "helpers ending in .tmp no longer hold the wait"),
    ("WinExec success threshold", "src/launch/app/launcher_app.cpp", "kWinExecStarted = 31",
     "kWinExecStarted = 32", "none: only the debug line, and only when WinExec returns 32"),
    # Switches
    ("silent off by default", "src/launch/app/switches.cpp", "int g_bSilent = 1;", "int g_bSilent = 0;",
     "-s no longer makes the installer silent"),
    ("debug on by default", "src/launch/app/switches.cpp", "int g_bDebug = 0;", "int g_bDebug = 1;",
     "every unattended run stops at its boxes"),
    ("-S taken for -s", "src/launch/app/switches.cpp", 'Contains(windows, tail, "-S")',
     'Contains(windows, tail, "-s")', "-S alone is not silent"),
    ("-DBG taken for -Dbg", "src/launch/app/switches.cpp", '"-DBG"', '"-Dbg"', "-DBG is ignored"),
    ("silent condition", "src/launch/app/switches.cpp", '"-s") && !Contains', '"-s") || !Contains',
     "-s alone is not silent"),
    # Operating-system classification
    ("kind starts as XP", "src/launch/os/os_kind.cpp", "OsKind g_nOsKind = OS_OTHER;",
     "OsKind g_nOsKind = OS_WINXP;", "Windows 7 and later start the installer"),
    ("workstation constant", "src/launch/os/os_kind.cpp", "kWorkstation = 1;", "kWorkstation = 2;",
     "Vista starts nothing"),
    ("Vista without product type", "src/launch/os/os_kind.cpp",
     "version.minor == 0 && version.productType == kWorkstation", "version.minor == 0",
     "Server 2008 starts the installer"),
    ("WOW64 test inverted", "src/launch/os/os_kind.cpp", "if (!wow64.Get()) {", "if (wow64.Get()) {",
     "Server 2003 is taken for a 64-bit edition"),
    ("5.x default dropped", "src/launch/os/os_kind.cpp", "        default: g_nOsKind = OS_OTHER; break;\n",
     "        default: break;\n", "none: the kind is OS_OTHER already"),
    ("4.x default dropped", "src/launch/os/os_kind.cpp",
     "        } else {\n            g_nOsKind = OS_OTHER;\n        }\n", "        }\n",
     "none: the kind is OS_OTHER already"),
    ("kernel name", "src/launch/os/os_kind.cpp", '"Kernel32"', '"Kernel33"',
     "64-bit editions are never recognised"),
    ("WOW64 answer starts true", "src/launch/os/os_kind.cpp", "    int wow64 = 0;\n    const",
     "    int wow64 = 1;\n    const", "Windows without the probe are taken for 64-bit"),
    ("WOW64 asked of no process", "src/launch/os/os_kind.cpp", "windows.GetCurrentProcess(), wow64",
     "platform::kNullHandle, wow64", "64-bit editions are never recognised"),
    ("kernel load unchecked", "src/launch/os/os_kind.cpp", "    if (kernel.Get() == 0) return false;\n",
     "", "none: a look-up in no library finds nothing"),
    # Marker
    ("marker's last byte", "src/launch/marker/finish_mark.cpp", "'!', '!', '\\0'", "'!', '!', ' '",
     "the marker is wrong"),
    ("marker truncates", "src/launch/marker/finish_mark.cpp",
     "CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite",
     "CFile::modeCreate | CFile::modeWrite", "the installer's log is lost"),
    ("links checked on 9x only", "src/launch/marker/finish_mark.cpp",
     "kind != OS_WIN98 && kind != OS_WINME", "kind != OS_WIN98 || kind != OS_WINME",
     "98 and Me open with flags they do not know"),
    ("two links allowed", "src/launch/marker/finish_mark.cpp", "information.links != 1",
     "information.links > 2", "a planted second name gets the marker"),
    ("reparse points allowed", "src/launch/marker/finish_mark.cpp",
     "(information.attributes & platform::kFileAttributeReparsePoint) != 0",
     "false", "a planted link gets the marker"),
    ("close not checked", "src/launch/marker/finish_mark.cpp", "        file.Close();\n", "",
     "none: the close still happens; only the debug line misses a failed close"),
    # Framework
    ("open truncates", "src/launch/framework/file.cpp",
     "? platform::kOpenAlways\n                                                   : platform::kCreateAlways",
     "? platform::kCreateAlways\n                                                   : platform::kOpenAlways",
     "the installer's log is lost"),
    ("no attribute right", "src/launch/framework/file.cpp",
     "        access |= platform::kFileReadAttributes;\n", "",
     "the marker is never written on NT"),
    ("links followed", "src/launch/framework/file.cpp",
     "        flagsAndAttributes |= platform::kFileFlagOpenReparsePoint;\n", "",
     "a planted link gets the marker"),
    ("short write ignored", "src/launch/framework/file.cpp",
     "    if (written != size) throw CFileException(CFileException::diskFull, 0);\n", "",
     "none: only the debug line misses a short write"),
    ("opened for reading", "src/launch/framework/file.cpp", "? platform::kGenericWrite : 0",
     "? 0x80000000u : 0", "the marker is never written"),
    ("file shared for reading", "src/launch/framework/file.cpp", "const std::uint32_t share = 0;",
     "const std::uint32_t share = 1;", "the marker is written while another program reads"),
    ("space is no spacing", "src/launch/framework/command_line.cpp", "value <= ' '", "value < ' '",
     "switches after an unquoted name are lost"),
    ("lead byte at the end skipped", "src/launch/framework/command_line.cpp",
     "at += lead && at[1] != '\\0' ? 2 : 1;", "at += lead ? 2 : 1;",
     "a command line ending in a lone lead byte is read past its end"),
    ("closing quote kept", "src/launch/framework/command_line.cpp", "        if (*at == '\"') ++at;\n", "",
     "the tail starts with a quote"),
    ("last character kept whole", "src/launch/framework/ansi_string.cpp",
     "lead && position + 1 < text.size()", "lead && position + 1 <= text.size()",
     "none: a lone lead byte at the end is upper-cased with the terminating zero, which stays"),
    ("first backslash found", "src/launch/framework/ansi_string.cpp",
     "        if (text[at] == wanted) last = static_cast<int>(at);",
     "        if (text[at] == wanted && last < 0) last = static_cast<int>(at);",
     "the directory is cut at the first backslash"),
    ("double bytes not upper-cased", "src/launch/framework/ansi_string.cpp",
     "        windows.CharUpperBuffA(&text[at], static_cast<std::uint32_t>(length));",
     "        if (length == 1) windows.CharUpperBuffA(&text[at], 1);",
     "full-width names are not upper-cased"),
    ("error mode not read", "src/launch/framework/win_app.cpp",
     "const std::uint32_t previous = windows.SetErrorMode(0);",
     "const std::uint32_t previous = 0;", "the installer loses an error mode it inherited"),
    ("whole command line searched", "src/launch/framework/win_app.cpp",
     "CommandLineTail(windows, windows.GetCommandLineA())", "windows.GetCommandLineA()",
     "a folder named with -s makes every run silent"),
    # Process watch
    ("processes opened for query only", "src/launch/procwatch/snapshot_psapi.cpp",
     "kProcessQueryInformation | platform::kProcessVmRead;", "kProcessQueryInformation;",
     "no process is seen and the wait ends at once"),
    ("process handles inheritable", "src/launch/procwatch/snapshot_psapi.cpp",
     "windows.OpenProcess(kOpenAccess, false, pid)", "windows.OpenProcess(kOpenAccess, true, pid)",
     "none: the installer is started without inheriting handles"),
    ("unknown name not reset", "src/launch/procwatch/snapshot_psapi.cpp",
     "        std::memcpy(name, kUnknownName, sizeof kUnknownName);\n",
     "        static_cast<void>(kUnknownName);\n",
     "a process without a readable name is entered nameless"),
    ("full buffer taken as complete", "src/launch/procwatch/snapshot_psapi.cpp", "returned < bytes",
     "returned <= bytes", "processes beyond the 1024th are not seen"),
    ("PSAPI path without backslash", "src/launch/procwatch/snapshot_psapi.cpp", '"\\\\PSAPI.DLL"',
     '"PSAPI.DLL"', "the process-status library is never loaded"),
    ("list cleared before enumeration", "src/launch/procwatch/snapshot_psapi.cpp",
     "    std::vector<std::uint32_t> ids;\n    if (!EnumerateAllProcesses",
     "    ClearProcessList(list);\n    std::vector<std::uint32_t> ids;\n"
     "    if (!EnumerateAllProcesses",
     "a failed enumeration ends the wait"),
    ("snapshot of threads", "src/launch/procwatch/snapshot_toolhelp.cpp",
     "CreateToolhelp32Snapshot(platform::kSnapProcess, 0)",
     "CreateToolhelp32Snapshot(0x4, 0)", "a box on every pass, and the wait ends at once"),
    ("first process skipped", "src/launch/procwatch/snapshot_toolhelp.cpp",
     "    do {\n        AppendEntry(record, list);\n    } while (windows.Process32Next(snapshot.Get(), "
     "record));",
     "    while (windows.Process32Next(snapshot.Get(), record)) AppendEntry(record, list);",
     "the first process is never seen"),
    ("pass one ms short", "src/launch/procwatch/wait_for_setup.cpp", "kPassSleepMs = 1000",
     "kPassSleepMs = 999", "none: a pass a millisecond earlier"),
    ("suffix of three bytes", "src/launch/procwatch/wait_for_setup.cpp", "kSuffixBytes = 4",
     "kSuffixBytes = 3", "helpers ending in .tmp no longer hold the wait"),
    ("short names compared from 0", "src/launch/procwatch/wait_for_setup.cpp",
     "name.size() < kSuffixBytes ? 0", "name.size() <= kSuffixBytes ? 0",
     "none: a four-byte name is compared whole either way"),
    ("setup.exe not waited for", "src/launch/procwatch/wait_for_setup.cpp",
     " || name == kInstallerName", " || (static_cast<void>(kInstallerName), false)",
     "the marker comes while setup.exe runs"),
    ("finish box always", "src/launch/procwatch/wait_for_setup.cpp",
     "    if (g_bDebug) windows.MessageBoxA(kFinishText", "    windows.MessageBoxA(kFinishText",
     "unattended runs stop at a box"),
    ("2003 by tool-help", "src/launch/procwatch/wait_for_setup.cpp",
     "    case OS_WIN2003:\n    case OS_VISTA:", "    case OS_VISTA:",
     "none: Server 2003 starts no installer, so its wait never runs"),
    ("list never cleared", "src/launch/procwatch/process_list.cpp", "    list.clear();\n", "",
     "the wait never ends"),
    ("debug line without its end", "src/launch/diag/debug_line.cpp", "    line_ += '\\n';\n", "",
     "debug lines run together"),
    # The real Windows calls: only the Wine tests run them.
    ("version record too small", "src/platform/real_windows.cpp",
     "    info.dwOSVersionInfoSize = sizeof info;\n    if (!::GetVersionExA",
     "    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);\n    if (!::GetVersionExA",
     "Vista starts nothing"),
    ("tool-help record without size", "src/platform/real_windows.cpp",
     "    entry.dwSize = sizeof entry;\n", "", "a box on every pass under WOW64"),
    ("file shared by the real open", "src/platform/real_windows.cpp",
     "::CreateFileA(path, access, share,", "::CreateFileA(path, access, share | FILE_SHARE_READ,",
     "the marker is written while another program reads"),
    ("box with cancel", "src/platform/real_windows.cpp",
     "::MessageBoxA(nullptr, text, caption, MB_OK)",
     "::MessageBoxA(nullptr, text, caption, MB_OKCANCEL)", "the boxes offer Cancel"),
    ("installer started visible", "src/platform/real_windows.cpp",
     "return ::WinExec(commandLine, show);",
     "return ::WinExec(commandLine, show + SW_SHOWNORMAL);",
     "the installer's window shows"),
    # Times the launcher promises, and the order of its acts.
    ("marker before the final pause", "src/launch/app/launcher_app.cpp",
     "    windows.Sleep(kFinalPauseMs);\n    WriteFinishMark(windows);\n",
     "    WriteFinishMark(windows);\n    windows.Sleep(kFinalPauseMs);\n",
     "the marker comes two seconds early, while the launcher still runs"),
    ("snapshot before the pass's sleep", "src/launch/procwatch/wait_for_setup.cpp",
     "        windows.Sleep(kPassSleepMs);\n        TakeSnapshot(windows, list);\n",
     "        TakeSnapshot(windows, list);\n        windows.Sleep(kPassSleepMs);\n",
     "each pass looks a second early: the wait can end before a just-started installer is listed"),
    ("first pass without its second", "src/launch/procwatch/wait_for_setup.cpp",
     "        windows.Sleep(kPassSleepMs);\n        TakeSnapshot(windows, list);\n",
     "        if (pass > 0) windows.Sleep(kPassSleepMs);\n        TakeSnapshot(windows, list);\n",
     "the first pass comes at once, before a just-started installer is listed"),
    ("Run box after the start", "src/launch/app/launcher_app.cpp",
     "        if (g_bDebug) windows.MessageBoxA(commandLine.c_str(), kRunCaption);\n"
     "        diag::DebugLine(windows) << \"starting \" << commandLine;\n"
     "        const std::uint32_t started = windows.WinExec(commandLine.c_str(), platform::kShowHidden);\n",
     "        diag::DebugLine(windows) << \"starting \" << commandLine;\n"
     "        const std::uint32_t started = windows.WinExec(commandLine.c_str(), platform::kShowHidden);\n"
     "        if (g_bDebug) windows.MessageBoxA(commandLine.c_str(), kRunCaption);\n",
     "the Run box no longer holds the start: the installer runs before it is closed"),
    ("real sleep a fifth short", "src/platform/real_windows.cpp",
     "{ ::Sleep(milliseconds); }", "{ ::Sleep(milliseconds * 4 / 5); }",
     "the marker comes 0.4 s early, and passes come 0.8 s apart"),
    ("real sleep capped at a second", "src/platform/real_windows.cpp",
     "{ ::Sleep(milliseconds); }", "{ ::Sleep(milliseconds < 1000 ? milliseconds : 1000); }",
     "the final pause lasts one second"),
    # Who holds the wait, at the same count.
    ("holders compared by count", "src/launch/procwatch/wait_for_setup.cpp",
     "if (!holding.empty() && holding != previous)",
     "if (!holding.empty() && holding.size() != previous.size())",
     "the line naming who holds a hung deployment names a process that has ended"),
    ("holders compared by the last name", "src/launch/procwatch/wait_for_setup.cpp",
     "if (!holding.empty() && holding != previous)",
     "if (!holding.empty() && (holding.size() != previous.size() ||"
     " holding.back().second != previous.back().second))",
     "a new setup.exe in the place of another is not named"),
    ("holders compared by the first", "src/launch/procwatch/wait_for_setup.cpp",
     "if (!holding.empty() && holding != previous)",
     "if (!holding.empty() && (previous.empty() || holding.front() != previous.front()))",
     "a holder replaced behind the first is not named"),
    ("holders named only when more", "src/launch/procwatch/wait_for_setup.cpp",
     "if (!holding.empty() && holding != previous)",
     "if (!holding.empty() && holding.size() > previous.size())",
     "the line keeps naming processes that have ended"),
    # The real wrappers' buffers and sizes: only the Wine tests run them.
    ("identifiers counted for bytes", "src/platform/real_windows.cpp",
     "reinterpret_cast<DWORD*>(ids), bytes, &returned);",
     "reinterpret_cast<DWORD*>(ids), bytes / sizeof(DWORD), &returned);",
     "with more than 256 processes the newest, the installer among them, are not seen"),
    ("identifier buffer one byte short", "src/platform/real_windows.cpp",
     "reinterpret_cast<DWORD*>(ids), bytes, &returned);",
     "reinterpret_cast<DWORD*>(ids), bytes - 1, &returned);",
     "with exactly 1024 processes the last is not seen"),
    ("module path buffer one short in the call", "src/platform/real_windows.cpp",
     "::GetModuleFileNameA(static_cast<HMODULE>(instance_), buffer, size);",
     "::GetModuleFileNameA(static_cast<HMODULE>(instance_), buffer, size - 1);",
     "a program path of 511 bytes loses its last byte"),
    ("base name buffer halved in the call", "src/platform/real_windows.cpp",
     "ToWindows(process), reinterpret_cast<HMODULE>(module), name, size);",
     "ToWindows(process), reinterpret_cast<HMODULE>(module), name, size / 2);",
     "a helper with a long name is cut short and no longer holds the wait"),
    ("system folder buffer one short in the call", "src/platform/real_windows.cpp",
     "return ::GetSystemDirectoryA(buffer, size);", "return ::GetSystemDirectoryA(buffer, size - 1);",
     "a system folder whose path fills the buffer is taken for none: no process-status wait"),
    ("tool-help name copied half", "src/platform/real_windows.cpp",
     "std::memcpy(record.exeFile, entry.szExeFile, sizeof record.exeFile);",
     "std::memcpy(record.exeFile, entry.szExeFile, sizeof record.exeFile / 2);",
     "a helper with a long name is cut short under tool-help and no longer holds the wait"),
    # What a failure path must never try.
    ("PSAPI by its bare name after a failure", "src/launch/procwatch/snapshot_psapi.cpp",
     "    const platform::ModuleHandle psapi = LoadPsapi(windows);\n",
     "    platform::ModuleHandle psapi = LoadPsapi(windows);\n"
     "    if (psapi == 0) psapi = windows.LoadLibraryA(\"PSAPI.DLL\");\n",
     "a PSAPI.DLL planted beside the launcher runs inside it where the system's cannot load"),
    ("system folder too long used cut short", "src/launch/procwatch/snapshot_psapi.cpp",
     "    if (length == 0 || length >= sizeof directory) return 0;\n",
     "    if (length == 0) return 0;\n",
     "a path too long for the buffer is read past its end; a library from elsewhere loads"),
    ("PSAPI from a fixed folder", "src/launch/procwatch/snapshot_psapi.cpp",
     "    if (length == 0 || length >= sizeof directory) return 0;\n",
     "    if (length == 0 || length >= sizeof directory) {\n"
     "        return windows.LoadLibraryA(\"C:\\\\WINDOWS\\\\system32\\\\PSAPI.DLL\");\n    }\n",
     "where Windows lies elsewhere, a PSAPI.DLL planted in that folder runs inside the launcher"),
    ("marker open tried again sharing", "src/launch/framework/file.cpp",
     "    return windows.CreateFileA(path, access, share, Disposition(openFlags), flagsAndAttributes);",
     "    const platform::Handle first =\n"
     "        windows.CreateFileA(path, access, share, Disposition(openFlags), flagsAndAttributes);\n"
     "    if (first != platform::kInvalidHandle) return first;\n"
     "    return windows.CreateFileA(path, access, platform::kFileShareRead | platform::kFileShareWrite,\n"
     "                               Disposition(openFlags), flagsAndAttributes);",
     "the marker is written into a log that another program is writing"),
    # The wait and the process table that always holds the launcher.
    ("wait until the list is empty", "src/launch/procwatch/wait_for_setup.cpp",
     "    } while (!previous.empty());", "    } while (!list.empty());", "the wait never ends"),
    # What Windows refuses that a lenient simulation took.
    ("marker created only when new", "src/launch/framework/file.cpp", "? platform::kOpenAlways\n",
     "? 1u\n", "the marker is never written into an existing log"),
    ("marker open truncates existing only", "src/launch/framework/file.cpp",
     "? platform::kOpenAlways\n", "? 5u\n",
     "the installer's log is lost, and without a log no marker is made"),
    ("PSAPI released after the look-up", "src/launch/procwatch/snapshot_psapi.cpp",
     "    functions.enumProcesses = windows.GetProcAddress(psapi, \"EnumProcesses\");\n",
     "    functions.enumProcesses = windows.GetProcAddress(psapi, \"EnumProcesses\");\n"
     "    windows.FreeLibrary(psapi);\n",
     "the launcher calls into an unloaded library on its first pass and crashes"),
    ("processes opened with Vista's lesser right", "src/launch/procwatch/snapshot_psapi.cpp",
     "kOpenAccess = platform::kProcessQueryInformation | platform::kProcessVmRead;",
     "kOpenAccess = 0x1000 | platform::kProcessVmRead;",
     "2000 and XP refuse every open: no installer is seen and the marker comes while it runs"),
    # The WOW64 answer, which only the 32-bit build under WOW64 gets.
    ("WOW64 answer dropped", "src/platform/real_windows.cpp", "    wow64 = value;\n",
     "    wow64 = 0;\n",
     "64-bit Vista is watched by the process-status library, which cannot see 64-bit installers",
     "win32"),
    # launchcheck's own logic: what it judges, and what it must put back and leave alone.
    ("marker pause not held from below", "src/check/selftest/judge.cpp",
     "delay >= lower && delay <= upper", "delay <= upper",
     "a launcher that writes its marker without its pause passes the self-test"),
    ("hidden accepts any state but shown", "src/check/selftest/judge.cpp", 'setup.showWindow == "0"',
     'setup.showWindow != "1"',
     "an installer started without a window state, whose window shows, passes as hidden"),
    ("no log put back removed", "src/check/record/marker_file.cpp",
     "        const platform::WinError removed = windows.RemoveFile(path);\n",
     "        const platform::WinError removed = 0;\n",
     "the self-test leaves its test log in c:\\csb.log where there was none"),
    ("tied run leaves a job that forbids it", "src/check/trace/tracer.cpp",
     "return job.error == 0 && job.value.inJob && job.value.letsLeave;",
     "return job.error == 0 && job.value.inJob;",
     "in a deployment agent's job that lets nothing leave, XP's self-test cannot start the launcher"),
    ("tied run never leaves its job", "src/check/trace/tracer.cpp",
     "return job.error == 0 && job.value.inJob && job.value.letsLeave;",
     "return job.error == 0 && job.value.letsLeave && false;",
     "in a job that lets programs leave, XP's run is not tied to launchcheck's life"),
    ("a nameless process told only at its end", "src/check/trace/chain_watch.cpp",
     "        if (!seen->told && !seen->name.empty()) TellStart(*seen);\n", "",
     "a helper Windows names a look late is told only when it ends, after what it did"),
    ("report without the installer's log", "src/check/selftest/selftest.cpp",
     "\":\\r\\n\" + pass.setupLog;", "\":\\r\\n\";",
     "the report loses the stand-in installer's own log, the evidence of what it was given"),
    ("trace header without the Windows", "src/check/launchcheck_app.cpp",
     "\"\\r\\nWindows: \" +\n        Describe(windows.ReadMachine()) + \"\\r\\nlauncher: \"",
     "\"\\r\\nlauncher: \"", "a trace's log no longer says which Windows it ran on"),
    ("a drive without owners refuses every record", "src/check/record/journal.cpp",
     "    if (!security.value.kept) return std::string();\n", "",
     "on a FAT drive a killed self-test's record is refused: c:\\csb.log keeps the test's log"),
    ("the whole chain debugged", "src/platform/real_check_processes.cpp",
     "    const DWORD flags = DEBUG_ONLY_THIS_PROCESS | ", "    const DWORD flags = DEBUG_PROCESS | ",
     "the installer the traced launcher starts runs under the debugger, and may behave otherwise"),
    ("exceptions continued as handled", "src/check/trace/tracer.cpp",
     "            windows.ContinueDebugEvent(false);", "            windows.ContinueDebugEvent(true);",
     "a crashing launcher under the trace repeats its fault for ever instead of ending"),
    ("stand-in check by pid alone", "src/check/record/run_folder.cpp",
     "(details.path.empty() ? LogsItself(process.name) : Inside(details.path, folder))",
     "(details.path.empty() ? LogsItself(process.name) || true : Inside(details.path, folder) || true)",
     "the self-test's clean-up ends another program that got a logged identifier"),
    ("launcher's rule without .tmp", "src/check/selftest/expectation.cpp",
     '(upper.size() >= 4 && upper.compare(upper.size() - 4, 4, ".TMP") == 0)', "false",
     "the self-test runs in the middle of an installation whose helper ends in .tmp, and the "
     "trace calls a .tmp helper not waited for"),
    # launchcheck: its judge's bounds, what it saves and puts back, its record of a run, its
    # trace's log and command line.
    ("upper bound given a pass where nothing starts", "src/check/selftest/judge.cpp",
     "kFinalPauseS + (chain ? kPassS : 0.0) + kRoomS", "kFinalPauseS + kPassS + kRoomS",
     "a marker a second late passes on 7 and later"),
    ("lower bound taken from the room", "src/check/selftest/judge.cpp",
     "kFinalPauseS - (chain ? kClockTickS : 2 * kClockTickS)", "kFinalPauseS - kRoomS",
     "a marker half a second early passes"),
    ("run box without the look's lag", "src/check/selftest/judge.cpp",
     "*seen.runClosedS - kLookS - kClockTickS", "*seen.runClosedS",
     "a correct launcher fails the run box when the installer is seen a look early"),
    ("finish box without the look's lag", "src/check/selftest/judge.cpp",
     "kFinalPauseS - kLookS - 2 * kClockTickS", "kFinalPauseS - 2 * kClockTickS",
     "a correct launcher fails the finish box when the close is seen a look late"),
    ("empty log taken for none", "src/check/record/marker_file.cpp",
     "saved.value = {true, state.attributes", "saved.value = {!bytes.value.empty(), state.attributes",
     "the packager's empty c:\\csb.log is deleted instead of put back"),
    ("times not put back", "src/check/record/marker_file.cpp",
     "            held.id, saved.created, saved.accessed, saved.written,",
     "            held.id, saved.created, saved.accessed, held.state.written,",
     "c:\\csb.log comes back with the time of the put-back, which a detection rule may read"),
    ("held log told as unwritable", "src/check/record/marker_file.cpp",
     "open == platform::kErrorSharingViolation", "open == platform::kErrorAccessDenied",
     "a c:\\csb.log held open by a logger is told as one this account may not write"),
    ("causes told but the run goes on", "src/check/selftest/selftest.cpp",
     "    if (!causes.empty()) return kSelfTestCouldNotRun;\n", "",
     "the self-test runs over a c:\\csb.log the launcher cannot write and blames the launcher"),
    ("record without the saved bytes", "src/check/selftest/selftest.cpp",
     "FormatRecord({windows.LocalTime(), folder, setting.saved})",
     "FormatRecord({windows.LocalTime(), folder, SavedFile{}})",
     "killed, the self-test's next start removes the packager's c:\\csb.log"),
    ("record removed though the put-back failed", "src/check/record/journal.cpp",
     "        if (!undone.problem.empty()) return undone;\n    }\n    if (record != 0) {",
     "    }\n    if (record != 0) {",
     "a c:\\csb.log that could not be put back is never put back"),
    ("no limit on the launcher", "src/check/selftest/selftest.cpp",
     "    options.limitMs = kLauncherLimitMs;\n", "",
     "a launcher that never ends holds the self-test for ever"),
    ("limit of twelve seconds", "src/check/selftest/selftest.h", "kLauncherLimitMs = 120000",
     "kLauncherLimitMs = 12000", "a correct launcher on a slow machine is ended and fails"),
    ("report begun only at the end", "src/check/selftest/selftest.cpp",
     "    if (const WinError begun = windows.WriteFile(",
     "    if (const WinError begun = 0 * windows.WriteFile(",
     "a report path that cannot be written is found only after c:\\csb.log was used"),
    ("cut record taken for whole", "src/check/record/journal.cpp",
     "    if (text.compare(at + length, tail.size(), tail) != 0) return RecordRead::cut;\n", "",
     "a record cut short by a kill is taken for whole and puts back the wrong bytes"),
    ("record removed before the put-back", "src/check/record/journal.cpp",
     "        undone.problem = PutBack(windows, kMarkerPath, *saved);",
     "        windows.RemoveHeldFile(record);\n"
     "        undone.problem = PutBack(windows, kMarkerPath, *saved);",
     "a killed run whose c:\\csb.log cannot be put back yet is forgotten"),
    ("no undoing at the start", "src/check/launchcheck_app.cpp",
     "    const Recovery recovery = RecoverKilledRun(windows);",
     "    const Recovery recovery;",
     "killed, launchcheck leaves c:\\csb.log with its test log or marker for good"),
    ("trace's start failure not logged", "src/check/launchcheck_app.cpp",
     "        toLog(failure);\n", "",
     "the log does not say why the launcher did not start"),
    ("trace header not appended", "src/check/launchcheck_app.cpp",
     "windows.AppendFile(log, header)", "windows.WriteFile(log, header)",
     "each trace --log empties the log of earlier runs"),
    ("trace of the launcher beside launchcheck", "src/check/launchcheck_app.cpp",
     "const std::string launcher = full.ok() ? full.value : given;",
     "const std::string launcher = given;",
     "the trace runs and logs another launch.exe than the job's"),
    ("usage exit code shared", "src/check/launchcheck_app.h", "kExitUsage = 5", "kExitUsage = 2",
     "a script takes a wrong command line for a check that could not run"),
    ("loader's breakpoint handed to the launcher", "src/check/trace/tracer.cpp",
     "event.code == kBreakpoint && !loaderBreakpointSeen",
     "event.code == kBreakpoint && loaderBreakpointSeen",
     "every traced launcher dies of the debugger's own breakpoint"),
    ("ended launcher not waited for", "src/check/trace/tracer.cpp",
     "        if (event.kind == platform::DebugEvent::Kind::exitProcess) return;\n",
     "        return;\n",
     "an early Ctrl+C leaves launch.exe behind in its folder, which Windows still holds"),
    # launchcheck's real Windows calls: only the Wine tests run them.
    ("console close not held", "src/platform/real_check_session.cpp",
     "    while (closing) ::Sleep(INFINITE);\n", "",
     "closing the console mid-check ends launchcheck before it puts c:\\csb.log back"),
    ("read without sharing writing", "src/platform/real_check_files.cpp",
     "Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);\n"
     "    if (!file.IsValid()) return {std::string(), ::GetLastError()};",
     "Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);\n"
     "    if (!file.IsValid()) return {std::string(), ::GetLastError()};",
     "a c:\\csb.log a logger writes cannot be read, and the self-test refuses"),
    ("write replaces the file", "src/platform/real_check_files.cpp",
     "Open(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);\n    if (!file.IsValid()) return ::GetLastError();\n    if (!::SetEndOfFile",
     "Open(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);\n    if (!file.IsValid()) return ::GetLastError();\n    if (!::SetEndOfFile",
     "a hidden c:\\csb.log cannot be written, nor put back"),
    ("last-write time not set", "src/platform/real_check_files.cpp",
     "::SetFileTime(file.Get(), &times[0], &times[1], &times[2])",
     "::SetFileTime(file.Get(), &times[0], &times[1], nullptr)",
     "c:\\csb.log comes back with the time of the put-back"),
    ("links read as one", "src/platform/real_check_files.cpp",
     "                      : information.nNumberOfLinks;", "                      : 1;",
     "a c:\\csb.log that is a second name of another file is written through"),
    ("held record shared", "src/platform/real_check_files.cpp",
     "    KernelHandle file = Open(path, access, 0, disposition,",
     "    KernelHandle file = Open(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, disposition,",
     "a start of launchcheck undoes a running self-test's run"),
    ("no version resource taken for an error", "src/platform/real_check_files.cpp",
     "            if (error == none) return {std::string(), 0};",
     "            if (error == none) break;",
     "a report says 'unknown' with a Windows error for a program without a version"),
    ("folders inside not removed", "src/check/record/run_folder.cpp",
     ": RemoveTree(windows, path + \"\\\\\");",
     ": windows.RemoveFile(path);",
     "the self-test's folder stays behind"),
    ("run not put in its job", "src/platform/real_check_processes.cpp",
     "started.tieError == 0 && !::AssignProcessToJobObject", "false && !::AssignProcessToJobObject",
     "killed, launchcheck leaves the stand-in chain running"),
    ("parent taken from the process itself", "src/platform/real_check_processes.cpp",
     "entry.th32ParentProcessID, entry.szExeFile", "entry.th32ProcessID, entry.szExeFile",
     "the trace cannot tell which program started which"),
    ("processor time of one thread only", "src/platform/real_check_processes.cpp",
     "times[entry.th32OwnerProcessID] += FromFileTime(kernel)",
     "times[entry.th32OwnerProcessID] = FromFileTime(kernel)",
     "an installer at work in a worker thread, its window idle, is named as waiting for a person"),
    ("process-status path without reading", "src/platform/real_check_processes.cpp",
     "::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid)",
     "::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid)",
     "on 2000 and XP every path is empty: the trace's paths, the run's own processes by folder"),
    ("zero-size window on screen", "src/check/trace/chain_watch.cpp",
     "return window.visible && window.width > 0 && window.height > 0;",
     "return window.visible;",
     "an engine's own window of no size is told as showing, a phantom beside the wizard"),
    ("group box read as a button", "src/platform/real_check_session.cpp",
     "const bool groupBox = button && (style & BS_TYPEMASK) == BS_GROUPBOX;",
     "const bool groupBox = false;",
     "a wizard's frame caption is told as a button to press"),
    # From a blind sample (slips written by someone who had not read the tests) that the tests
    # let through, each now caught.
    ("a window with text only answerable", "src/check/trace/chain_watch.cpp",
     "return window.width > 0 && window.height > 0 && !dialog.buttons.empty();",
     "return window.width > 0 && window.height > 0 && (!dialog.buttons.empty() || !dialog.text.empty());",
     "a progress or splash window with a label is named as waiting for a person"),
    ("waited for through the parent only", "src/check/trace/chain_watch.cpp",
     "        child = parent;\n    }\n    return nullptr;", "        break;\n    }\n    return nullptr;",
     "a grandchild under a helper named otherwise draws the 'not covered' warning"),
    ("waited for through: a later end only", "src/check/trace/chain_watch.cpp",
     "(!parent->endedS || *parent->endedS >= *seen.endedS)",
     "(!parent->endedS || *parent->endedS > *seen.endedS)",
     "a helper that ends at the same look as its covered parent draws the 'not covered' warning"),
    ("a hidden page's controls read", "src/platform/real_check_session.cpp",
     "        if ((style & WS_VISIBLE) == 0) return false;", "        return (style & WS_VISIBLE) != 0;",
     "a wizard's hidden pages' texts and buttons are told as what it says"),
    ("record others may re-permission", "src/check/record/journal.cpp",
     "0x0002 | 0x0004 | 0x0010 | 0x0100 | 0x00010000 | 0x00040000 | 0x00080000 |",
     "0x0002 | 0x0004 | 0x0010 | 0x0100 | 0x00010000 | 0x00080000 |",
     "a record another account may give itself any right to is believed and acted on"),
    ("wait passes on a named helper", "src/check/selftest/judge.cpp",
     "run.launcherEndedS > *run.helperEndedS && !named.empty();",
     "run.launcherEndedS > *run.helperEndedS || !named.empty();",
     "a launcher that named the helper and then ended before it passes 'wait'"),
    ("overrun told in milliseconds", "src/check/trace/tracer.cpp",
     "std::to_string(*options.limitMs / 1000) +", "std::to_string(*options.limitMs) +",
     "a launcher that overran is told as 'did not end within 120000 s'"),
    ("ended program given the wrong exit", "src/platform/real_check_processes.cpp",
     "::TerminateProcess(debugged_.Get(), 1)", "::TerminateProcess(debugged_.Get(), 0)",
     "none: an ended launcher's exit code is never judged"),
    # launchcheck 1.8.0: what it believes of a record, where it acts, what the watch takes for the
    # chain, and a look that fails.
    ("record of another owner believed", "src/check/record/journal.cpp",
     "    if (!trusted(security.value.owner)) {", "    if (false) {",
     "a record a user planted in C:\\ makes launchcheck end programs and write c:\\csb.log"),
    ("others' right to change the record ignored", "src/check/record/journal.cpp",
     "            (entry.rights & kChangingRights) != 0) {",
     "            (entry.rights & kChangingRights & 0) != 0) {",
     "a record any user may rewrite is believed"),
    ("record without an access list believed", "src/check/record/journal.cpp",
     '    if (security.value.unlisted) return "it has no access list, so every account may change it";\n',
     "", "a record every account may change is believed"),
    ("record that is a link believed", "src/check/record/journal.cpp",
     "    if (!PlainFile(held.state)) return NotPlainReason(held.state);",
     "    if (!PlainFile(held.state)) return std::string();",
     "a link or a second name planted as the record is believed, and the rest of its checks skipped"),
    ("a file of two names taken as plain", "src/check/record/marker_file.cpp",
     "           state.links <= 1;", "           state.links <= 2;",
     "a second name of another's file, planted as the record or as c:\\csb.log, is written"),
    ("a longer record taken for a cut one", "src/check/record/journal.cpp",
     "    if (text.size() > at + length + tail.size()) return RecordRead::foreign;",
     "    if (text.size() > at + length + tail.size()) return RecordRead::cut;",
     "a record that is not launchcheck's has the folder it names emptied"),
    ("any attributes believed", "src/check/record/journal.cpp",
     "        (attributes & ~static_cast<std::uint64_t>(kKeptAttributes)) != 0 ||",
     "        attributes > 0xFFFFFFFFu ||",
     "a record's attributes make c:\\csb.log what no put-back can read back as saved"),
    ("no limit on a record's size", "src/check/record/journal.cpp",
     "        size > kMostSavedBytes || (there == \"none\" && size != 0)) {",
     "        (there == \"none\" && size != 0)) {", "a record makes c:\\csb.log 100 MB"),
    ("a run's folder not checked for digits", "src/check/record/run_folder.cpp",
     '           digits.find_first_not_of("0123456789") == std::string::npos;', "           true;",
     "a record naming launchcheck-5\\..\\..\\precious has that folder emptied"),
    ("a run's folder not held to the temporary folder", "src/check/record/run_folder.cpp",
     "        UpperAscii(folder.substr(0, prefix.size())) != UpperAscii(prefix)) {",
     "        false) {", "a record naming another folder has it emptied"),
    ("run's processes by a prefix match", "src/check/record/run_folder.cpp",
     "            copies.count(UpperAscii(details.path)) != 0 ||",
     "            Inside(details.path, folder) ||",
     "a program put in a run's folder by another is ended as the run's"),
    ("removal descends into links", "src/check/record/run_folder.cpp",
     "            entry.link() || !entry.folder()", "            !entry.folder()",
     "a junction in a run's folder has the files it leads to deleted"),
    ("put-back writes through a link", "src/check/record/marker_file.cpp",
     "    if (!PlainFile(held.state)) {\n        return problem(",
     "    if (false) {\n        return problem(",
     "a second name of a protected file, planted as c:\\csb.log, gets a record's bytes"),
    ("put back while the run may still run", "src/check/record/journal.cpp",
     "        if (!ended.done()) {", "        if (false) {",
     "a launcher still running writes its marker after c:\\csb.log was put back"),
    ("a window outside the chain waits for a person", "src/check/trace/chain_watch.cpp",
     "        if (seen.inChain && Answerable(seen.window, seen.dialog) && !seen.named &&",
     "        if (Answerable(seen.window, seen.dialog) && !seen.named &&",
     "a Notepad the desktop started is named as holding the installation"),
    ("a busy outsider keeps the chain from idle", "src/check/trace/chain_watch.cpp",
     "        if (seen.pid != launcher && seen.inChain) running.push_back(seen.pid);",
     "        if (seen.pid != launcher) running.push_back(seen.pid);",
     "a box that waits for a person is named only once an unrelated program stops working"),
    ("an outsider outlives the marker", "src/check/trace/chain_watch.cpp",
     "        if (seen.pid == launcher_ || !seen.inChain || !markerS_ || seen.firstS > marker) continue;",
     "        if (seen.pid == launcher_ || !markerS_ || seen.firstS > marker) continue;",
     "Wine's desktop process or another's program is named as the marker coming too early"),
    ("failed looks taken for nothing", "src/check/trace/chain_watch.cpp",
     "    if (chainCovered && verdict.empty() && failedLooks_ == 0 && baselineError_ == 0) {",
     "    if (chainCovered && verdict.empty()) {", "a trace whose looks failed says the launcher waited for everything"),
    ("a helper its covered parent waited for named as not covered", "src/check/trace/chain_watch.cpp",
     "(seen.endedS && *seen.endedS <= marker) && WaitedThrough(seen) == nullptr) {",
     "(seen.endedS && *seen.endedS <= marker)) {",
     "a wrapper that runs its installer and waits for it draws a false 'not covered' warning"),
    ("a covered parent that ended first taken as waiting", "src/check/trace/chain_watch.cpp",
     "(!parent->endedS || *parent->endedS >= *seen.endedS)) {", "true) {",
     "a helper that outlived its covered parent is said to have been waited for through it"),
    ("no installer not said", "src/check/launchcheck_app.cpp",
     '            if (line.text.find(" starts no installer") != std::string::npos ||',
     "            if (false ||",
     "a trace on Windows 7, where nothing is installed, ends with the all-clear"),
    ("a waiting window left out of the summary", "src/check/trace/chain_watch.cpp",
     "        if (!window.named) continue;\n", "        if (!window.named || true) continue;\n",
     "a trace whose installer waited for a person ends with the all-clear"),
    ("hidden windows left unseen", "src/check/trace/chain_watch.cpp",
     "            if (hidden && !Answerable(window, seen.dialog)) {",
     "            if (hidden) {",
     "an installer's wizard, hidden by the launcher's start, waits for ever and is never named"),
    ("end-if-waiting ties nothing", "src/check/launchcheck_app.cpp",
     "            options.tie = platform::Tie::endsWithThisProgram;\n", "",
     "--end-if-waiting ends the launcher and leaves the installer's wizard running"),
    ("end-if-waiting ends at once", "src/check/launchcheck_app.cpp",
     "                if (!watch.ChainWaited()) return false;", "                if (false) return false;",
     "--end-if-waiting ends every run at its first look"),
    ("an outsider not covered by the rule", "src/check/trace/chain_watch.cpp",
     "        if (seen.pid != launcher_ && seen.inChain && !LauncherWaitsFor(seen.name) &&",
     "        if (seen.pid != launcher_ && !LauncherWaitsFor(seen.name) &&",
     "a scheduled task that ran during the trace is named as not covered by the launcher's rule"),
    ("ignored silent switches not told", "src/check/trace/chain_watch.cpp",
     "    if (chainWaited && !silentStart_.empty()) {",
     "    if (chainWaited && silentStart_.empty()) {",
     "a packager is not told that the installer ignored the silent switches, nor what to do"),
    ("a window told while it is being made", "src/check/trace/chain_watch.cpp",
     "            if (hidden && seconds - seen.shownS < kHiddenForS) continue;",
     "            if (hidden && seconds - seen.shownS < kHiddenForS * 0) continue;",
     "a box is told and named by its caption-less, every-button first moment, not as it shows"),
    ("a hidden window's wait in tenths", "src/check/trace/chain_watch.cpp",
     "constexpr double kHiddenForS = 1.0;", "constexpr double kHiddenForS = 10.0;",
     "a hidden wizard is named as waiting for a person seconds later than the set time"),
    ("a window with nothing to answer named", "src/check/trace/chain_watch.cpp",
     "    return window.width > 0 && window.height > 0 && !dialog.buttons.empty();",
     "    return (window.width > 0 && window.height > 0 && !dialog.buttons.empty()) || window.width == 0;",
     "an engine's own window of no size is named as waiting for a person beside its wizard"),
    ("a wizard's texts not read", "src/platform/real_check_session.cpp",
     "    if (::IsWindow(window)) ::EnumChildWindows(window, ReadDialogPart, reinterpret_cast<LPARAM>(&dialog));",
     "    if (::IsWindow(window) && ClassOf(window) == \"#32770\") ::EnumChildWindows(window, ReadDialogPart, reinterpret_cast<LPARAM>(&dialog));",
     "a wizard is named by its caption alone, without what it asks or its buttons"),
    ("a hidden window's controls not read", "src/platform/real_check_session.cpp",
     "        if ((style & WS_VISIBLE) == 0) return false;",
     "        if (!::IsWindowVisible(window)) return false;",
     "a hidden wizard has nothing to answer, and is never named"),
    ("an unread process list is no installer left", "src/check/selftest/selftest.cpp",
     "    if (!processes.ok()) return {{}, processes.error};\n", "",
     "a self-test whose process list cannot be read passes 'nothing left'"),
    ("an unread temporary folder ignored", "src/check/selftest/selftest.cpp",
     "    if (!temp.ok()) {\n        return CouldNotRun(windows, \"the temporary folder",
     "    if (false) {\n        return CouldNotRun(windows, \"the temporary folder",
     "the self-test works in a folder relative to wherever it was started"),
    ("Windows' text left out", "src/check/common/windows_text.cpp",
     '    return "Windows error " + std::to_string(error) + (message.empty() ? "" : ": " + message);',
     '    return "Windows error " + std::to_string(error);',
     "an error reaches the user as a number alone"),
    ("items not reached left out", "src/check/selftest/judge.cpp",
     '            items.push_back({name, false, "not reached: Setup.exe never started"});',
     "            static_cast<void>(name);",
     "a failing self-test hides the items it could not reach"),
    ("a listed link not seen through", "src/platform/real_check_files.cpp",
     "        if (!entry.IsValid() || !AtItsPath(entry, WithBackslash(path) + name)) {",
     "        if (!entry.IsValid()) {",
     "none: a removal that descends into a Unix link still removes nothing through it, as each "
     "removal looks again (RemoveAtPath)"),
    ("a removal through a link", "src/platform/real_check_files.cpp",
     "    if (!link && !AtItsPath(file, path)) return ERROR_CANT_ACCESS_FILE;\n", "",
     "under Wine, a link in a run's folder has the file it leads to deleted"),
    # The launcher's real file information and the release's notices.
    ("attributes dropped", "src/platform/real_windows.cpp",
     "    information.attributes = details.dwFileAttributes;\n",
     "    information.attributes = FILE_ATTRIBUTE_NORMAL;\n",
     "a symbolic link planted as c:\\csb.log gets the marker"),
    ("notice part cut a line short", "cmake/components.py",
     "parts.append(\"\\n\".join(lines[first:last + 1]))", "parts.append(\"\\n\".join(lines[first:last]))",
     "the shipped GCC notice loses the last lines of its terms", "win32"),
    # From the blind sample's release tooling, each now caught by the release's test.
    ("notice holders and licence swapped", "cmake/components.py",
     'notice = "Copyright: %s\\nLicence: %s\\n%s" % (holders, name, text)',
     'notice = "Copyright: %s\\nLicence: %s\\n%s" % (name, holders, text)',
     "the mingw-w64 notice gives its licence as its holders", "win32"),
    ("a library told once per program", "scripts/notices.py",
     'key = (component["name"], component["package"], component["version"])',
     'key = (program, component["name"], component["package"], component["version"])',
     "THIRD-PARTY-NOTICES.txt tells each library twice", "win32"),
    ("checksum without the length", "cmake/stamp_pe.py",
     "return ((total & 0xFFFF) + (total >> 16) + len(data)) & 0xFFFFFFFF",
     "return ((total & 0xFFFF) + (total >> 16)) & 0xFFFFFFFF",
     "both programs ship a wrong PE checksum", "win32"),
    ("zip dated by the local clock", "scripts/reproducible_zip.py",
     "    stamp = time.gmtime(max(seconds, EARLIEST))[:6]",
     "    stamp = time.localtime(max(seconds, EARLIEST))[:6]",
     "a release made east or west of UTC is dated hours off, and is other bytes", "win32"),
]

# Files only the Windows builds compile, whose slips only the Wine tests (or the release's) can see.
WINDOWS_ONLY = {"src/platform/real_windows.cpp", "src/platform/real_check_processes.cpp",
                "src/platform/real_check_files.cpp", "src/platform/real_check_session.cpp",
                "cmake/components.py", "scripts/notices.py", "cmake/stamp_pe.py",
                "scripts/reproducible_zip.py"}
ROOT = Path(__file__).resolve().parent.parent


def stale_slips(tree):
    """What is wrong with each slip whose text is not in its file of tree exactly once."""
    found = []
    for name, file, text, *_ in SLIPS:
        path = tree / file
        count = path.read_text().count(text) if path.is_file() else None
        if count != 1:
            found.append("stale slip %r: its text is %s %s: change the slip with the code" % (
                name, "in no such file as" if count is None else "%d times, not once, in" % count,
                file))
    return found


def check(tree):
    stale = stale_slips(tree)
    for line in stale:
        print(line, file=sys.stderr)
    if stale:
        sys.exit(1)
    print("every one of the %d slips applies to %s" % (len(SLIPS), tree))


def run(command, tree, timeout=3600):
    return subprocess.run(command, cwd=tree, capture_output=True, text=True, timeout=timeout)


def builds_and_passes(tree, preset, only=None):
    """None when the preset does not build; otherwise the names of the tests that failed. A test
    that only ran out of time says nothing of the slip (a loaded machine makes any test slow): it
    is named with " (timeout)", and a verdict of timeouts alone is no catch."""
    built = run(["cmake", "--build", "--preset", preset], tree)
    if built.returncode != 0:
        return None
    # The 32-bit stage's own programs build at test time.
    tested = run(["ctest", "--preset", preset, "-j", "8", *(["-R", only] if only else [])], tree)
    # "(Failed)", "(Timeout)", "(Subprocess aborted)": a test program that a slip made abort
    # failed as much as one that reported a failure.
    failed = ["%s (timeout)" % name if how == "Timeout" else name
              for name, how in re.findall(r"^\s+\d+ - (\S+) \(([^)]+)\)",
                                          tested.stdout.split("tests FAILED:")[-1], re.M)]
    return failed if tested.returncode != 0 else []


def caught(failed):
    return bool(failed) and any(not name.endswith(" (timeout)") for name in failed)


def main():
    if sys.argv[1:2] == ["--check"]:
        check(Path(sys.argv[2]).resolve() if len(sys.argv) > 2 else ROOT)
        return
    tree = Path(sys.argv[1]).resolve()
    if stale_slips(tree):
        check(tree)
    arguments = sys.argv[2:]
    only = None
    if "--only" in arguments:
        at = arguments.index("--only")
        only = arguments[at + 1]
        del arguments[at:at + 2]
    wine = "--wine" in arguments
    wanted = [arg for arg in arguments if not arg.startswith("--")]
    needs_win32 = wine and any(slip[5:] == ("win32",) for slip in SLIPS
                                if not wanted or slip[0] in wanted)
    presets = ["native"] + (["win64"] if wine else []) + (["win32"] if needs_win32 else [])
    for preset in presets:
        subprocess.run(["cmake", "--preset", preset], cwd=tree, check=True, capture_output=True)
        if builds_and_passes(tree, preset, None if preset == "native" else only) != []:
            sys.exit("the tests fail without any slip in %s" % preset)
    results = []
    for name, file, text, replacement, effect, *width in SLIPS:
        if (wanted and name not in wanted) or (file in WINDOWS_ONLY and not wine):
            continue
        path = tree / file
        original = path.read_text()
        path.write_text(original.replace(text, replacement))
        started = time.monotonic()
        try:
            verdict = {}
            if file not in WINDOWS_ONLY:
                verdict["unit"] = builds_and_passes(tree, "native")
            unit = verdict.get("unit", [])
            if wine and unit is not None and not caught(unit):
                verdict["wine"] = builds_and_passes(tree, "win32" if width else "win64", only)
        finally:
            path.write_text(original)
        failed = [test for tests in verdict.values() if tests for test in tests]
        if None in verdict.values():
            outcome = "does not compile"
        elif any(caught(tests) for tests in verdict.values()):
            outcome = "caught by the %s tests" % ("unit" if caught(verdict.get("unit")) else "Wine")
        elif failed:
            outcome = "inconclusive: timeouts"
        elif only and "wine" in verdict:
            outcome = "SURVIVED the tests run"
        else:
            outcome = "SURVIVED"
        results.append((name, outcome, effect))
        print("%-34s %-24s %4.0fs  %s" % (
            name, outcome, time.monotonic() - started,
            effect if outcome.startswith("SURVIVED") else ", ".join(failed[:4])), flush=True)
    for preset in presets:
        run(["cmake", "--build", "--preset", preset], tree)
    counted = [r for r in results if r[1] != "does not compile" and not r[1].startswith("inconclusive")]
    catches = [r for r in counted if r[1].startswith("caught")]
    print("\n%d slips that compile: %d caught (%d by the unit tests), %d survived"
          % (len(counted), len(catches), sum(r[1].endswith("unit tests") for r in catches),
             len(counted) - len(catches)))
    for name, outcome, effect in counted:
        if outcome.startswith("SURVIVED"):
            print("  %s: %s: %s" % (outcome.lower(), name, effect))


if __name__ == "__main__":
    main()
