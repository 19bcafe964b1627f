#pragma once

#include <cstdint>

// The Windows services the launcher uses, behind one interface. The logic never includes
// <windows.h>; it talks to this seam, which is either the real ANSI Win32 API or, in the tests,
// a simulated Windows. Values that cross the seam use the Windows numbering so that the real
// implementation passes them through unchanged.
namespace platform {

// Kernel object handles: a process, a tool-help snapshot or a file.
using Handle = std::uintptr_t;
inline constexpr Handle kNullHandle = 0;
inline constexpr Handle kInvalidHandle = ~Handle{0};

using ModuleHandle = std::uintptr_t;      // a loaded library or a process's module; 0 is none
using FunctionAddress = std::uintptr_t;  // a function looked up by name; 0 is none

// Windows' own values for the arguments the launcher passes.
inline constexpr std::uint32_t kSemFailCriticalErrors = 0x0001;
inline constexpr std::uint32_t kSemNoOpenFileErrorBox = 0x8000;
inline constexpr std::uint32_t kShowHidden = 0;  // SW_HIDE
inline constexpr std::uint32_t kProcessQueryInformation = 0x0400;
inline constexpr std::uint32_t kProcessVmRead = 0x0010;
inline constexpr std::uint32_t kSnapProcess = 0x0002;  // TH32CS_SNAPPROCESS
inline constexpr std::uint32_t kSnapThread = 0x0004;   // TH32CS_SNAPTHREAD
inline constexpr std::uint32_t kGenericRead = 0x80000000;
inline constexpr std::uint32_t kGenericWrite = 0x40000000;
inline constexpr std::uint32_t kFileShareRead = 0x0001;
inline constexpr std::uint32_t kFileShareWrite = 0x0002;
inline constexpr std::uint32_t kFileReadAttributes = 0x0080;
inline constexpr std::uint32_t kCreateAlways = 2;
inline constexpr std::uint32_t kOpenExisting = 3;
inline constexpr std::uint32_t kOpenAlways = 4;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80;
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kFileAttributeReparsePoint = 0x400;
inline constexpr std::uint32_t kFileFlagOpenReparsePoint = 0x00200000;
inline constexpr std::uint32_t kMaxPath = 260;

// The parts of the extended version record that the classification reads.
struct VersionRecord {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint8_t productType = 0;  // 1 workstation, 2 domain controller, 3 server
};

// The parts of a tool-help process record that the snapshot reads.
struct ToolhelpProcessRecord {
    std::uint32_t pid = 0;
    char exeFile[kMaxPath] = {};
};

// What an open file handle refers to, as far as the marker needs to know.
struct FileInformation {
    std::uint32_t attributes = 0;  // kFileAttribute... bits
    std::uint32_t links = 0;       // hard links to the file, 1 for a file with one name
};

class WindowsApi {
public:
    virtual ~WindowsApi() = default;

    // The raw command line of this process, program name included; valid for the whole run.
    virtual const char* GetCommandLineA() = 0;
    // Sets the process error mode; returns the previous mode.
    virtual std::uint32_t SetErrorMode(std::uint32_t mode) = 0;
    // Full path of this program's executable; returns the bytes copied. When the path fills the
    // buffer, older Windows leave it without a terminating zero.
    virtual std::uint32_t GetModuleFileNameA(char* buffer, std::uint32_t size) = 0;
    // Changes the current directory; true on success.
    virtual bool SetCurrentDirectoryA(const char* path) = 0;
    // Fills major, minor and product type on success; leaves the record untouched on failure.
    virtual bool GetVersionExA(VersionRecord& record) = 0;
    // Loads a library by name or path; 0 when it cannot be loaded.
    virtual ModuleHandle LoadLibraryA(const char* name) = 0;
    // Looks a function up by name in a loaded library; 0 when it is not there.
    virtual FunctionAddress GetProcAddress(ModuleHandle library, const char* name) = 0;
    // Releases one load of a library.
    virtual bool FreeLibrary(ModuleHandle library) = 0;
    // The system directory without a trailing backslash; returns its length, or 0 on failure, or
    // the size needed when the buffer is too small.
    virtual std::uint32_t GetSystemDirectoryA(char* buffer, std::uint32_t size) = 0;
    // The pseudo-handle of this process; it needs no closing.
    virtual Handle GetCurrentProcess() = 0;
    // Calls a looked-up "IsWow64Process"; wow64 becomes non-zero under WOW64.
    virtual bool IsWow64Process(FunctionAddress function, Handle process, int& wow64) = 0;
    // Starts a command line as an independent process; above 31 on success.
    virtual std::uint32_t WinExec(const char* commandLine, std::uint32_t show) = 0;
    // Pauses this thread.
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // A modal box without owner window and with an OK button only; returns when it is closed.
    virtual int MessageBoxA(const char* text, const char* caption) = 0;
    // Calls a looked-up "EnumProcesses": as many identifiers as fit, and their byte count.
    virtual bool EnumProcesses(FunctionAddress function, std::uint32_t* ids, std::uint32_t bytes,
                               std::uint32_t& bytesReturned) = 0;
    // Opens a process; kNullHandle when it cannot be opened with that access.
    virtual Handle OpenProcess(std::uint32_t access, bool inherit, std::uint32_t pid) = 0;
    // Calls a looked-up "EnumProcessModules"; the first module is the executable.
    virtual bool EnumProcessModules(FunctionAddress function, Handle process, ModuleHandle* modules,
                                    std::uint32_t bytes, std::uint32_t& bytesNeeded) = 0;
    // Calls a looked-up "GetModuleBaseNameA"; returns the length copied, 0 on failure.
    virtual std::uint32_t GetModuleBaseNameA(FunctionAddress function, Handle process,
                                             ModuleHandle module, char* name,
                                             std::uint32_t size) = 0;
    // Closes a process, snapshot or file handle.
    virtual bool CloseHandle(Handle handle) = 0;
    // A snapshot of the running processes; kInvalidHandle on failure.
    virtual Handle CreateToolhelp32Snapshot(std::uint32_t flags, std::uint32_t pid) = 0;
    // First and next process of a snapshot; false when there is none or the call fails.
    virtual bool Process32First(Handle snapshot, ToolhelpProcessRecord& record) = 0;
    virtual bool Process32Next(Handle snapshot, ToolhelpProcessRecord& record) = 0;
    // Opens or creates a file at position 0; kInvalidHandle on failure. flagsAndAttributes may
    // hold kFileFlagOpenReparsePoint: a symbolic link or junction is then opened itself, never
    // what it points to.
    virtual Handle CreateFileA(const char* path, std::uint32_t access, std::uint32_t share,
                               std::uint32_t disposition, std::uint32_t flagsAndAttributes) = 0;
    // The attributes and link count of an open file (opened with kFileReadAttributes); false on
    // failure.
    virtual bool GetFileInformationByHandle(Handle file, FileInformation& information) = 0;
    // Writes at the file position; written tells how many bytes went out.
    virtual bool WriteFile(Handle file, const void* data, std::uint32_t size,
                           std::uint32_t& written) = 0;
    // The error code the last failing call of this thread left.
    virtual std::uint32_t GetLastError() = 0;
    // Hands one line to a debugger or debug-output viewer, if one listens; costs next to nothing
    // when none does.
    virtual void OutputDebugStringA(const char* text) = 0;
    // Whether a byte begins a double-byte character in the ANSI code page.
    virtual bool IsDBCSLeadByte(std::uint8_t byte) = 0;
    // Upper-cases in place one character of the ANSI code page, one or two bytes long.
    virtual void CharUpperBuffA(char* character, std::uint32_t length) = 0;
};

}  // namespace platform
