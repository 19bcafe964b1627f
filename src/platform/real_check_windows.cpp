/*
 * Starts a program under the Win32 debug interface, hands on its debug events one at a time, and
 * answers questions about processes, files, clocks and the machine. StartDebugged stores the
 * process handle and identifier that reading debug strings, detaching and terminating use later.
 * NextDebugEvent stores which thread stopped and ContinueDebugEvent resumes that one, so the two
 * are called in turns. The console's control handler runs on a thread of its own and passes its
 * news through a flag, which StopRequested reports to a caller that polls. Failures reach the
 * caller as false, an empty value or a fallback text, while StartDebugged returns the Windows
 * error code.
 */
#include "platform/real_check_windows.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstring>

#include "check/text.h"

namespace platform {
namespace {

// Set by the console's control handler; read by the trace's loop.
volatile LONG g_stopRequested = 0;

// Windows calls this on a separate thread, hence the interlocked write to a volatile flag. Nothing
// lowers the flag again, so one request to stop holds for the rest of the run.
BOOL WINAPI OnConsoleControl(DWORD type) {
    InterlockedExchange(&g_stopRequested, 1);
    // Windows ends the program once a handler for the console's closing, a log-off or a shutdown
    // returns: the main thread gets that long to let go of the launcher and to put c:\csb.log back
    // (it ends the program itself when done).
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
        ::Sleep(4500);
    }
    // TRUE marks the event as dealt with. After FALSE, Ctrl+C would go on to the default handler,
    // which ends the program before the main thread could see the flag.
    return TRUE;
}

// Functions that not every Windows has, looked up where they are used, through the type of their
// declaration in the headers.
template <typename Function>
Function Lookup(const char* library, const char* name) {
    // GetModuleHandle neither loads a library nor adds a reference, so the library must already be
    // in the process, as ntdll and kernel32 are. Null means this Windows lacks the function, and
    // callers test for that before they call.
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA(library), name)));
}

// A FILETIME counts steps of 100 nanoseconds in two 32-bit halves, so 10,000,000 steps make a
// second: a low half of 25,000,000 with a high half of 0 gives 2.5. The halves are joined through
// ULARGE_INTEGER because a FILETIME need not be aligned for a 64-bit read.
double Seconds(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return static_cast<double>(value.QuadPart) / 1e7;
}

void WriteLine(DWORD which, const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &written,
                nullptr);
}

}  // namespace

// From here on Ctrl+C no longer ends the program by itself: the caller has to poll StopRequested
// and act on it.
RealCheckWindows::RealCheckWindows() { ::SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

// The handle is null until StartDebugged has succeeded. Closing it does not end the process it
// refers to.
RealCheckWindows::~RealCheckWindows() {
    if (process_ != nullptr) ::CloseHandle(process_);
}

check::MachineVersion RealCheckWindows::ReadMachine() {
    check::MachineVersion machine;
    // The kernel's own record: compatibility shims and manifests change what GetVersionEx tells
    // a program, never this.
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    OSVERSIONINFOEXW info;
    std::memset(&info, 0, sizeof info);
    // The size tells Windows which version of the record it is given, so it must be set before the
    // call.
    info.dwOSVersionInfoSize = sizeof info;
    const auto rtlGetVersion = Lookup<RtlGetVersionFunction>("ntdll.dll", "RtlGetVersion");
    // A status of 0 is success. Otherwise the version fields keep the defaults that MachineVersion
    // gives them.
    if (rtlGetVersion != nullptr && rtlGetVersion(&info) == 0) {
        machine.major = info.dwMajorVersion;
        machine.minor = info.dwMinorVersion;
        machine.build = info.dwBuildNumber;
        machine.productType = info.wProductType;
    }
    const auto isWow64Process = Lookup<decltype(&::IsWow64Process)>("kernel32.dll", "IsWow64Process");
    BOOL wow64 = FALSE;
    // Where the function is missing or fails, wow64 stays FALSE and the program counts as running
    // natively.
    if (isWow64Process != nullptr) isWow64Process(::GetCurrentProcess(), &wow64);
    machine.wow64 = wow64 != FALSE;
    return machine;
}

bool RealCheckWindows::IsElevated() {
    // Before version 6 (Vista) there is no elevation to ask about, so the answer is yes without
    // looking at the token.
    if (ReadMachine().major < 6) return true;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation;
    DWORD size = 0;
    const BOOL read =
        ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    ::CloseHandle(token);
    // A token that cannot be read counts as not elevated, the same answer as when it cannot be
    // opened.
    return read && elevation.TokenIsElevated != 0;
}

std::vector<check::RunningProcess> RealCheckWindows::Processes() {
    std::vector<check::RunningProcess> processes;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // A failed snapshot is INVALID_HANDLE_VALUE, not null. The caller then gets an empty list,
    // which a successful snapshot would not give.
    if (snapshot == INVALID_HANDLE_VALUE) return processes;
    PROCESSENTRY32 entry;
    std::memset(&entry, 0, sizeof entry);
    // Process32First refuses a record whose size is not filled in.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32First(snapshot, &entry); more;
         more = ::Process32Next(snapshot, &entry)) {
        processes.push_back({entry.szExeFile, entry.th32ProcessID});
    }
    ::CloseHandle(snapshot);
    return processes;
}

std::uint64_t RealCheckWindows::TickMs() {
    // GetTickCount64 is Vista's: the 32-bit count is widened here across its wrap.
    const DWORD tick = ::GetTickCount();
    // A count lower than the last one means the 32-bit counter has wrapped: after 0xFFFFFFF0, a
    // tick of 0x10 raises the high part to 0x100000000 and gives 0x100000010. The counter wraps
    // about every 49.7 days, so a wrap is noticed only if calls come more often than that.
    if (tick < lastTick_) tickHigh_ += 0x100000000ull;
    lastTick_ = tick;
    return tickHigh_ + tick;
}

std::string RealCheckWindows::LocalTime() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    using check::PaddedText;
    return PaddedText(now.wYear, 4) + "-" + PaddedText(now.wMonth, 2) + "-" +
           PaddedText(now.wDay, 2) + " " + PaddedText(now.wHour, 2) + ":" +
           PaddedText(now.wMinute, 2) + ":" + PaddedText(now.wSecond, 2);
}

void RealCheckWindows::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

// Returns 0 on success, otherwise the Windows error code. Debug events go to the thread that
// created the process, so NextDebugEvent must be called on the same thread as this.
std::uint32_t RealCheckWindows::StartDebugged(const std::string& commandLine,
                                              const std::string& folder) {
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    std::memset(&started, 0, sizeof started);
    // CreateProcess takes the command line as a writable buffer, so it gets a copy and not the
    // caller's constant string.
    std::string line = commandLine;
    // With no separate program name, Windows takes the program from the start of the command line,
    // so a path with spaces needs quotes there. DEBUG_ONLY_THIS_PROCESS leaves out the events of
    // programs that this one starts. An empty folder means the new process starts in the current
    // one.
    if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS,
                          nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
        return ::GetLastError();
    }
    ::CloseHandle(started.hThread);
    // The process handle is kept for reading its memory and ending it, and the destructor closes
    // it. The thread handle has no further use and is closed above.
    process_ = started.hProcess;
    pid_ = started.dwProcessId;
    // Ending this program must not end the launcher (XP and later; 2000 cannot let it go).
    if (const auto keep = Lookup<decltype(&::DebugSetProcessKillOnExit)>(
            "kernel32.dll", "DebugSetProcessKillOnExit")) {
        keep(FALSE);
    }
    return 0;
}

bool RealCheckWindows::NextDebugEvent(check::DebugEvent& event, std::uint32_t timeoutMs) {
    DEBUG_EVENT raw;
    std::memset(&raw, 0, sizeof raw);
    // False means that no event came within the timeout or that waiting failed; the event is then
    // left as it was and there is nothing to continue. After true, the debugged program stands
    // still until ContinueDebugEvent is called.
    if (!::WaitForDebugEvent(&raw, timeoutMs)) return false;
    eventPid_ = raw.dwProcessId;
    eventTid_ = raw.dwThreadId;
    switch (raw.dwDebugEventCode) {
    case OUTPUT_DEBUG_STRING_EVENT: {
        const OUTPUT_DEBUG_STRING_INFO& info = raw.u.DebugString;
        // The event carries only an address in the other process and a length that includes the
        // ending zero, so the text has to be copied over from there.
        std::string text(info.nDebugStringLength, '\0');
        SIZE_T read = 0;
        ::ReadProcessMemory(process_, info.lpDebugStringData, &text[0], text.size(), &read);
        // Cuts the text at its first zero: "abc" arrives with length 4 and shrinks to 3. If
        // nothing could be read, the buffer is still all zeros and the text becomes empty.
        text.resize(std::strlen(text.c_str()));
        event.kind = check::DebugEvent::Kind::outputString;
        // A wide string is still reported as an event, but with empty text, since its bytes are
        // not converted.
        event.text = info.fUnicode ? std::string() : text;
        break;
    }
    case EXCEPTION_DEBUG_EVENT:
        event.kind = check::DebugEvent::Kind::exception;
        event.code = raw.u.Exception.ExceptionRecord.ExceptionCode;
        event.address = reinterpret_cast<std::uintptr_t>(raw.u.Exception.ExceptionRecord.ExceptionAddress);
        // First chance means the program's own handlers have not seen the exception yet; on the
        // second chance they have not dealt with it.
        event.firstChance = raw.u.Exception.dwFirstChance != 0;
        break;
    case EXIT_PROCESS_DEBUG_EVENT:
        event.kind = check::DebugEvent::Kind::exitProcess;
        event.code = raw.u.ExitProcess.dwExitCode;
        break;
    case CREATE_PROCESS_DEBUG_EVENT:
        // Windows hands the debugger an open handle to the program's file, and closing it is the
        // debugger's task. Left open, it would stay so for the rest of this program's run. The
        // same holds for each loaded DLL below.
        if (raw.u.CreateProcessInfo.hFile != nullptr) ::CloseHandle(raw.u.CreateProcessInfo.hFile);
        event.kind = check::DebugEvent::Kind::other;
        break;
    case LOAD_DLL_DEBUG_EVENT:
        if (raw.u.LoadDll.hFile != nullptr) ::CloseHandle(raw.u.LoadDll.hFile);
        event.kind = check::DebugEvent::Kind::other;
        break;
    default: event.kind = check::DebugEvent::Kind::other; break;
    }
    return true;
}

// For an exception, handled makes the thread go on as if it had been dealt with, and otherwise the
// program's own handlers get it. For other kinds of event both values simply resume the thread.
void RealCheckWindows::ContinueDebugEvent(bool handled) {
    ::ContinueDebugEvent(eventPid_, eventTid_,
                         handled ? DBG_CONTINUE : static_cast<DWORD>(DBG_EXCEPTION_NOT_HANDLED));
}

// On success the program runs on without a debugger. The process handle stays open, so
// TerminateDebugged can still be used afterwards.
bool RealCheckWindows::Detach() {
    const auto stop =
        Lookup<decltype(&::DebugActiveProcessStop)>("kernel32.dll", "DebugActiveProcessStop");
    return stop != nullptr && stop(pid_) != FALSE;
}

bool RealCheckWindows::TerminateDebugged() {
    return process_ != nullptr && ::TerminateProcess(process_, 1) != FALSE;
}

bool RealCheckWindows::Terminate(std::uint32_t pid) {
    HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (process == nullptr) return false;
    // TerminateProcess does not wait for the end: true means it was accepted, and the process may
    // still show in a list for a moment. The 1 becomes its exit code.
    const BOOL ended = ::TerminateProcess(process, 1);
    ::CloseHandle(process);
    return ended != FALSE;
}

bool RealCheckWindows::StopRequested() { return g_stopRequested != 0; }

std::optional<std::string> RealCheckWindows::ReadFile(const std::string& path) {
    // Sharing both reading and writing lets a file be read while another program has it open for
    // writing.
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    bool ok = true;
    // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop with ok still
    // true. An error ends it with ok false, and the part read so far is then dropped.
    while ((ok = ::ReadFile(file, buffer, sizeof buffer, &read, nullptr) != FALSE) && read > 0) {
        bytes.append(buffer, read);
    }
    ::CloseHandle(file);
    if (!ok) return std::nullopt;
    return bytes;
}

bool RealCheckWindows::WriteFile(const std::string& path, const std::string& bytes, bool append) {
    // Appending creates a missing file and keeps the content of an existing one, with each write
    // going to its end. Otherwise an existing file is emptied first, so a failed write does not
    // leave the old content behind.
    HANDLE file = ::CreateFileA(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                                FILE_SHARE_READ, nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                nullptr);
    ::CloseHandle(file);
    // A write that stopped short counts as a failure too.
    return ok && written == bytes.size();
}

bool RealCheckWindows::RemoveFile(const std::string& path) {
    return ::DeleteFileA(path.c_str()) != FALSE;
}

bool RealCheckWindows::FileExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    // A folder of that name does not count as a file.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<double> RealCheckWindows::LastWriteSeconds(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    // The same scale as NowSeconds, so the two can be subtracted to get a file's age.
    return Seconds(data.ftLastWriteTime);
}

double RealCheckWindows::NowSeconds() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    return Seconds(now);
}

bool RealCheckWindows::CreateFolder(const std::string& path) {
    // Only the last part of the path is created. False also comes back when the folder is already
    // there.
    return ::CreateDirectoryA(path.c_str(), nullptr) != FALSE;
}

bool RealCheckWindows::RemoveFolder(const std::string& path) {
    // The path must not be empty, because back() needs a last character.
    const std::string folder = path.back() == '\\' ? path : path + "\\";
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA((folder + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // Every folder lists itself and its parent; without this step the recursion would
            // leave the folder and delete what lies above it.
            if (name == "." || name == "..") continue;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                // Results of the single deletions are not collected. Whatever could not be deleted
                // keeps the folder from being empty, so the final RemoveDirectory fails and
                // reports it.
                RemoveFolder(folder + name);
            } else {
                ::DeleteFileA((folder + name).c_str());
            }
        } while (::FindNextFileA(search, &found));
        ::FindClose(search);
    }
    return ::RemoveDirectoryA(folder.c_str()) != FALSE;
}

std::string RealCheckWindows::TempFolder() {
    char path[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathA(sizeof path, path);
    // When the buffer is too small, GetTempPath returns the size it needs, not a length: 300
    // against the 261 bytes here selects the fallback, as does 0 for a failure.
    return length > 0 && length < sizeof path ? std::string(path, length) : "C:\\";
}

std::string RealCheckWindows::ProgramPath() {
    // One byte more than Windows is told of, so the text ends in a zero even where a path that is
    // cut short gets none.
    char path[MAX_PATH * 2] = {};
    ::GetModuleFileNameA(nullptr, path, sizeof path - 1);
    return path;
}

bool RealCheckWindows::WriteStandInInstaller(const std::string& path) {
    // The stand-in installer is resource 1 of kind RCDATA (launchcheck.rc).
    HRSRC found = ::FindResourceA(nullptr, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(10));
    if (found == nullptr) return false;
    HGLOBAL loaded = ::LoadResource(nullptr, found);
    // The locked bytes belong to the loaded program and are not freed; they are copied into a
    // string for WriteFile.
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr) return false;
    return WriteFile(path, std::string(static_cast<const char*>(bytes), ::SizeofResource(nullptr, found)),
                     false);
}

std::string RealCheckWindows::FileVersion(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return "unknown (no version resource)";
    std::string data(size, '\0');
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The fixed record lies inside data and is not a copy, so it is read before data goes out of
    // scope.
    if (!::GetFileVersionInfoA(path.c_str(), 0, size, &data[0]) ||
        !::VerQueryValueA(&data[0], "\\", reinterpret_cast<void**>(&fixed), &length) ||
        fixed == nullptr) {
        return "unknown (no version resource)";
    }
    // Each 32-bit half packs two numbers: 0x00050001 in the upper half and 0x0A280000 in the lower
    // give 5.1.2600.0.
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionLS));
}

bool RealCheckWindows::WindowShown(const std::string& caption) {
    // Only top-level windows are searched, and the caption has to match as a whole, though not in
    // upper and lower case.
    HWND window = ::FindWindowA(nullptr, caption.c_str());
    return window != nullptr && ::IsWindowVisible(window);
}

void RealCheckWindows::Out(const std::string& line) { WriteLine(STD_OUTPUT_HANDLE, line); }

void RealCheckWindows::Err(const std::string& line) { WriteLine(STD_ERROR_HANDLE, line); }

}  // namespace platform
