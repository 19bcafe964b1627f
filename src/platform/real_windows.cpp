/*
 * Passes each operation to the Win32 function of the same name, turning the seam's own handle,
 * module and record types into the Windows ones and back. Functions that a Windows version may
 * lack arrive as an address, which the caller gets through LoadLibraryA and GetProcAddress and
 * which is called here through its SDK type. Apart from instance_, which names the module whose
 * path is asked for, the calls here use no state of the object. Results keep the Windows meaning,
 * so callers have to know each function's own sign of failure.
 */
#include "platform/real_windows.h"

#include <windows.h>
#include <tlhelp32.h>
// The process-status functions under the names PSAPI.DLL exports, which every Windows from 2000
// on has (version 2 of the header renames them to kernel32 functions that older Windows lack).
#define PSAPI_VERSION 1
#include <psapi.h>

#include <cstring>

namespace platform {
namespace {

// Callers pass these constants straight through to Windows. A value that differed from the SDK's
// would stop the build here instead of changing what a call does.
static_assert(kSemFailCriticalErrors == SEM_FAILCRITICALERRORS);
static_assert(kSemNoOpenFileErrorBox == SEM_NOOPENFILEERRORBOX);
static_assert(kShowHidden == SW_HIDE);
static_assert(kProcessQueryInformation == PROCESS_QUERY_INFORMATION);
static_assert(kProcessVmRead == PROCESS_VM_READ);
static_assert(kSnapProcess == TH32CS_SNAPPROCESS);
static_assert(kSnapThread == TH32CS_SNAPTHREAD);
static_assert(kGenericRead == GENERIC_READ);
static_assert(kGenericWrite == GENERIC_WRITE);
static_assert(kFileShareRead == FILE_SHARE_READ);
static_assert(kFileShareWrite == FILE_SHARE_WRITE);
static_assert(kFileReadAttributes == FILE_READ_ATTRIBUTES);
static_assert(kCreateAlways == CREATE_ALWAYS);
static_assert(kOpenExisting == OPEN_EXISTING);
static_assert(kOpenAlways == OPEN_ALWAYS);
static_assert(kFileAttributeNormal == FILE_ATTRIBUTE_NORMAL);
static_assert(kFileAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY);
static_assert(kFileAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(kFileFlagOpenReparsePoint == FILE_FLAG_OPEN_REPARSE_POINT);
static_assert(kMaxPath == MAX_PATH);

// The extended version record is 156 bytes on every Windows the launcher knows.
static_assert(sizeof(OSVERSIONINFOEXA) == 156);
#ifndef _WIN64
// The 32-bit tool-help record is 296 bytes; the 64-bit one is wider by its heap-identifier field,
// and Windows takes only the size of its own build.
static_assert(sizeof(PROCESSENTRY32) == 296);
#endif

// Functions looked up at run time are called through the type of their declaration in the
// Windows headers: calling convention and parameters are the SDK's, never a copy that could
// differ. Taking the type references nothing, so nothing is imported.
using IsWow64ProcessFunction = decltype(&::IsWow64Process);
using EnumProcessesFunction = decltype(&::EnumProcesses);
using EnumProcessModulesFunction = decltype(&::EnumProcessModules);
using GetModuleBaseNameFunction = decltype(&::GetModuleBaseNameA);

// The bits are kept as they are, so INVALID_HANDLE_VALUE does not turn into null: a failed
// CreateFileA or snapshot gives the former, a failed OpenProcess the latter.
HANDLE ToWindows(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
Handle FromWindows(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

// Nothing checks the address: it must be non-null and belong to a function of exactly this type.
template <typename Function>
Function AsFunction(FunctionAddress address) {
    return reinterpret_cast<Function>(address);
}

// Process32First or Process32Next into a fresh record of this build's size.
bool ReadProcessRecord(decltype(&::Process32First) read, Handle snapshot,
                       ToolhelpProcessRecord& record) {
    PROCESSENTRY32 entry;
    std::memset(&entry, 0, sizeof entry);
    entry.dwSize = sizeof entry;
    // False stands for the end of the list as well as for an error, and the caller's record is
    // then left untouched.
    if (!read(ToWindows(snapshot), &entry)) return false;
    record.pid = entry.th32ProcessID;
    // The count is the size of the destination, so the Windows field must be at least that long.
    std::memcpy(record.exeFile, entry.szExeFile, sizeof record.exeFile);
    return true;
}

}  // namespace

// The text belongs to Windows, lasts as long as the process and is not to be freed.
const char* RealWindows::GetCommandLineA() { return ::GetCommandLineA(); }

// The mode holds for the whole process and is inherited by programs it starts. The return value is
// the mode before, which lets a caller put it back.
std::uint32_t RealWindows::SetErrorMode(std::uint32_t mode) { return ::SetErrorMode(mode); }

std::uint32_t RealWindows::GetModuleFileNameA(char* buffer, std::uint32_t size) {
    // A result equal to size means that the path was cut short, and older Windows then leaves out
    // the ending zero.
    return ::GetModuleFileNameA(static_cast<HMODULE>(instance_), buffer, size);
}

// This changes the folder for the whole process, and with it the meaning of every relative path
// used afterwards.
bool RealWindows::SetCurrentDirectoryA(const char* path) {
    return ::SetCurrentDirectoryA(path) != FALSE;
}

bool RealWindows::GetVersionExA(VersionRecord& record) {
    OSVERSIONINFOEXA info;
    std::memset(&info, 0, sizeof info);
    // The size selects the extended record; the plain one has no product type.
    info.dwOSVersionInfoSize = sizeof info;
    // From Windows 8.1 on, the answer depends on the program's manifest: without an entry for the
    // newer system it stays at 6.2. On failure the caller's record is not changed.
    if (!::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return false;
    record.major = info.dwMajorVersion;
    record.minor = info.dwMinorVersion;
    record.productType = info.wProductType;
    return true;
}

// A null result means failure. Each success adds a reference that one FreeLibrary call takes back.
ModuleHandle RealWindows::LoadLibraryA(const char* name) {
    return reinterpret_cast<ModuleHandle>(::LoadLibraryA(name));
}

FunctionAddress RealWindows::GetProcAddress(ModuleHandle library, const char* name) {
    return reinterpret_cast<FunctionAddress>(
        ::GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

// Once the last reference is gone, addresses that GetProcAddress gave for this library must not be
// called any more.
bool RealWindows::FreeLibrary(ModuleHandle library) {
    return ::FreeLibrary(reinterpret_cast<HMODULE>(library)) != FALSE;
}

std::uint32_t RealWindows::GetSystemDirectoryA(char* buffer, std::uint32_t size) {
    // On success this is the length without the ending zero; with too small a buffer it is the
    // size needed with it. For C:\Windows\System32 that is 19 with 260 bytes, but 20 with 10
    // bytes. 0 is failure.
    return ::GetSystemDirectoryA(buffer, size);
}

// This is a constant that stands for the calling process, not an opened handle, so it needs no
// closing. It has the same value as INVALID_HANDLE_VALUE and must not be taken for a failure.
Handle RealWindows::GetCurrentProcess() { return FromWindows(::GetCurrentProcess()); }

bool RealWindows::IsWow64Process(FunctionAddress function, Handle process, int& wow64) {
    // Starts from the caller's value, so a call that fails without writing an answer leaves wow64
    // as it was.
    BOOL value = wow64;
    const BOOL ok = AsFunction<IsWow64ProcessFunction>(function)(ToWindows(process), &value);
    wow64 = value;
    return ok != FALSE;
}

std::uint32_t RealWindows::WinExec(const char* commandLine, std::uint32_t show) {
    // A result above 31 means the program was started; 31 and below are error codes. The call does
    // not wait for the program to end.
    return ::WinExec(commandLine, show);
}

void RealWindows::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

int RealWindows::MessageBoxA(const char* text, const char* caption) {
    // With no owner window, nothing else is disabled, but the calling thread waits here until the
    // box is closed.
    return ::MessageBoxA(nullptr, text, caption, MB_OK);
}

bool RealWindows::EnumProcesses(FunctionAddress function, std::uint32_t* ids, std::uint32_t bytes,
                                std::uint32_t& bytesReturned) {
    static_assert(sizeof(DWORD) == sizeof(std::uint32_t));
    DWORD returned = 0;
    // Sizes are in bytes, not in entries: room for 1024 identifiers is 4096. Windows does not say
    // when the room was too small, so a returned size equal to the one passed in may mean a list
    // cut short.
    const BOOL ok = AsFunction<EnumProcessesFunction>(function)(
        reinterpret_cast<DWORD*>(ids), bytes, &returned);
    bytesReturned = returned;
    return ok != FALSE;
}

Handle RealWindows::OpenProcess(std::uint32_t access, bool inherit, std::uint32_t pid) {
    // Failure is null here, for example when the process is gone or does not grant the access
    // asked for.
    return FromWindows(::OpenProcess(access, inherit ? TRUE : FALSE, pid));
}

bool RealWindows::EnumProcessModules(FunctionAddress function, Handle process,
                                     ModuleHandle* modules, std::uint32_t bytes,
                                     std::uint32_t& bytesNeeded) {
    static_assert(sizeof(HMODULE) == sizeof(ModuleHandle));
    DWORD needed = 0;
    // Needed is the size for all modules and can be larger than the room given, in which case only
    // the first ones were stored. The caller must compare the two before it walks the list.
    const BOOL ok = AsFunction<EnumProcessModulesFunction>(function)(
        ToWindows(process), reinterpret_cast<HMODULE*>(modules), bytes, &needed);
    bytesNeeded = needed;
    return ok != FALSE;
}

std::uint32_t RealWindows::GetModuleBaseNameA(FunctionAddress function, Handle process,
                                              ModuleHandle module, char* name,
                                              std::uint32_t size) {
    // Returns the length of the name without the ending zero, or 0 on failure.
    return AsFunction<GetModuleBaseNameFunction>(function)(
        ToWindows(process), reinterpret_cast<HMODULE>(module), name, size);
}

bool RealWindows::CloseHandle(Handle handle) { return ::CloseHandle(ToWindows(handle)) != FALSE; }

// For lists of processes and threads Windows ignores pid and takes in the whole system. The
// snapshot does not change afterwards and has to be closed with CloseHandle.
Handle RealWindows::CreateToolhelp32Snapshot(std::uint32_t flags, std::uint32_t pid) {
    return FromWindows(::CreateToolhelp32Snapshot(flags, pid));
}

// This has to come before Process32Next, which goes on from the position in the snapshot.
bool RealWindows::Process32First(Handle snapshot, ToolhelpProcessRecord& record) {
    return ReadProcessRecord(::Process32First, snapshot, record);
}

bool RealWindows::Process32Next(Handle snapshot, ToolhelpProcessRecord& record) {
    return ReadProcessRecord(::Process32Next, snapshot, record);
}

Handle RealWindows::CreateFileA(const char* path, std::uint32_t access, std::uint32_t share,
                                std::uint32_t disposition, std::uint32_t flagsAndAttributes) {
    // Without security attributes, the handle is not inherited by programs started later.
    return FromWindows(
        ::CreateFileA(path, access, share, nullptr, disposition, flagsAndAttributes, nullptr));
}

// Asks about the file that is open, not about a path, so the answer holds even if the name has
// since come to mean another file. More than one link means the file has further names.
bool RealWindows::GetFileInformationByHandle(Handle file, FileInformation& information) {
    BY_HANDLE_FILE_INFORMATION details;
    std::memset(&details, 0, sizeof details);
    if (!::GetFileInformationByHandle(ToWindows(file), &details)) return false;
    information.attributes = details.dwFileAttributes;
    information.links = details.nNumberOfLinks;
    return true;
}

bool RealWindows::WriteFile(Handle file, const void* data, std::uint32_t size,
                            std::uint32_t& written) {
    DWORD count = 0;
    // With no overlapped record the call returns when the write is done. The caller should compare
    // written with size as well as look at the result.
    const BOOL ok = ::WriteFile(ToWindows(file), data, size, &count, nullptr);
    written = count;
    return ok != FALSE;
}

// To be asked right after the call that failed, on the same thread, since a later Windows call may
// overwrite the code.
std::uint32_t RealWindows::GetLastError() { return ::GetLastError(); }

// With a debugger attached, the text reaches it as a debug event and the program waits until that
// is continued.
void RealWindows::OutputDebugStringA(const char* text) { ::OutputDebugStringA(text); }

// Goes by the system's ANSI code page. A lead byte and the byte after it form one character, so
// text has to be walked past both together.
bool RealWindows::IsDBCSLeadByte(std::uint8_t byte) { return ::IsDBCSLeadByte(byte) != FALSE; }

// Changes the characters in place and needs no ending zero. The length is in bytes, so a
// double-byte character has to be passed whole, with 2.
void RealWindows::CharUpperBuffA(char* character, std::uint32_t length) {
    ::CharUpperBuffA(character, length);
}

}  // namespace platform
