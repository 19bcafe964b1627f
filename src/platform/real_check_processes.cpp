// launchcheck's seam over the real Win32 API: processes, and the one program it debugs.
#include <windows.h>
#include <winternl.h>
#include <sddl.h>
#include <tlhelp32.h>
// The process-status functions under the names PSAPI.DLL exports (2000, XP and 2003 have no
// others).
#define PSAPI_VERSION 1
#include <psapi.h>

#include <algorithm>
#include <cstring>

#include "platform/real_check_windows.h"
#include "platform/win32_lookup.h"

namespace platform {
namespace {

// Vista's lesser right to ask of a process, which any account has for its own session's.
constexpr DWORD kQueryLimited = 0x1000;
// JOB_OBJECT_LIMIT_BREAKAWAY_OK: a program started in the job may leave it when asked to.
constexpr DWORD kBreakawayAllowed = 0x00000800;

// The kernel's own version record. Declared only in the driver kit's headers (ddk/ntddk.h), which
// a program cannot include beside <windows.h>: its declaration there, with the SDK's types.
using RtlGetVersionFunction = NTSTATUS(NTAPI*)(PRTL_OSVERSIONINFOW);

// A job that Windows ends, with every program in it, when its last handle closes.
WinError MakeKillOnCloseJob(KernelHandle& job) {
    // The handle goes to the caller's holder, because the kill takes effect when the last handle
    // closes: a handle local to this function would end the tie on return.
    job.Reset(::CreateJobObjectA(nullptr, nullptr));
    if (!job.IsValid()) return ::GetLastError();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    // All other limits stay zero, and LimitFlags names the single one in force.
    std::memset(&limits, 0, sizeof limits);
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    // The limit is set while the job is still empty, so a program put in it later is bound from
    // its first moment there.
    if (!::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
        return ::GetLastError();
    }
    return 0;
}

}  // namespace

// Nothing here reports an error: whatever cannot be read keeps the value it started with.
MachineVersion RealCheckWindows::ReadMachine() {
    MachineVersion machine;
    // The kernel's own record: compatibility shims and manifests change what GetVersionEx tells
    // a program, never this.
    OSVERSIONINFOEXW info;
    std::memset(&info, 0, sizeof info);
    // RtlGetVersion tells by this size that it was given the longer record, and fills in
    // wProductType only then.
    info.dwOSVersionInfoSize = sizeof info;
    const auto rtlGetVersion = Lookup<RtlGetVersionFunction>("ntdll.dll", "RtlGetVersion");
    if (rtlGetVersion != nullptr &&
        rtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&info)) == 0) {
        machine.major = info.dwMajorVersion;
        machine.minor = info.dwMinorVersion;
        machine.build = info.dwBuildNumber;
        machine.productType = info.wProductType;
    }
    const auto isWow64Process = Lookup<decltype(&::IsWow64Process)>("kernel32.dll", "IsWow64Process");
    BOOL wow64 = FALSE;
    // The result is not tested, since a failed call leaves wow64 at FALSE, the same answer as on a
    // system without the function.
    if (isWow64Process != nullptr) isWow64Process(::GetCurrentProcess(), &wow64);
    machine.wow64 = wow64 != FALSE;
    return machine;
}

Answer<bool> RealCheckWindows::IsElevated() {
    HANDLE opened = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened)) {
        return {false, ::GetLastError()};
    }
    // From here the holder owns the token, so both returns below release it.
    const KernelHandle token(opened);
    TOKEN_ELEVATION elevation;
    DWORD size = 0;
    // Windows before Vista does not know TokenElevation, so there the call fails and the answer is
    // false with an error, not a plain false.
    if (!::GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &size)) {
        return {false, ::GetLastError()};
    }
    return {elevation.TokenIsElevated != 0, 0};
}

std::uint32_t RealCheckWindows::ThisProcess() { return ::GetCurrentProcessId(); }

Answer<std::string> RealCheckWindows::AccountSid() {
    HANDLE opened = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened)) {
        return {std::string(), ::GetLastError()};
    }
    const KernelHandle token(opened);
    // The size is asked for first with no buffer. That call is expected to fail, and only the size
    // it leaves behind matters.
    DWORD size = 0;
    ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    // A size still at zero means the first call failed for some other reason, and the second is
    // then skipped so that GetLastError still tells of the first.
    if (size == 0 || !::GetTokenInformation(token.Get(), TokenUser, &buffer[0], size, &size)) {
        return {std::string(), ::GetLastError()};
    }
    char* text = nullptr;
    // The Sid pointer leads into the same buffer, behind the TOKEN_USER record, so the buffer must
    // live until the conversion is done.
    if (!::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(&buffer[0])->User.Sid, &text)) {
        return {std::string(), ::GetLastError()};
    }
    // The text is copied because Windows allocated it and it has to be given back with LocalFree.
    const std::string sid(text);
    ::LocalFree(text);
    return {sid, 0};
}

Answer<std::vector<RunningProcess>> RealCheckWindows::Processes() {
    Answer<std::vector<RunningProcess>> list;
    const KernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.IsValid()) {
        list.error = ::GetLastError();
        return list;
    }
    PROCESSENTRY32 entry;
    std::memset(&entry, 0, sizeof entry);
    // Process32First refuses a record whose dwSize is not set.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32First(snapshot.Get(), &entry); more;
         more = ::Process32Next(snapshot.Get(), &entry)) {
        list.value.push_back({entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile});
    }
    // Read straight after the call that ended the loop. A normal end leaves ERROR_NO_MORE_FILES;
    // any other code is reported beside the entries gathered so far.
    const DWORD ended = ::GetLastError();
    if (ended != ERROR_NO_MORE_FILES) list.error = ended;
    return list;
}

ProcessDetails RealCheckWindows::Details(std::uint32_t pid) {
    // Vista and later tell a process's path for the lesser right.
    const auto fullName =
        Lookup<decltype(&::QueryFullProcessImageNameA)>("kernel32.dll", "QueryFullProcessImageNameA");
    if (fullName == nullptr) return DetailsByProcessStatus(pid);
    ProcessDetails details;
    // The error field tells only of this open. If the process opens but its path cannot be read,
    // the path is empty and the error is left as it was.
    const KernelHandle process(::OpenProcess(kQueryLimited, FALSE, pid));
    if (!process.IsValid()) {
        details.error = ::GetLastError();
        return details;
    }
    char path[MAX_PATH * 2] = {};
    // Going in, the length is the room in the buffer, 520 characters with MAX_PATH at 260; coming
    // out, it is the characters written, without the closing null.
    DWORD length = sizeof path;
    if (!fullName(process.Get(), 0, path, &length)) length = 0;
    details.path.assign(path, length < sizeof path ? length : 0);
    return details;
}

// The way for systems without QueryFullProcessImageNameA. It needs the right to read the process's
// memory as well, because the module list is read from there.
ProcessDetails RealCheckWindows::DetailsByProcessStatus(std::uint32_t pid) {
    ProcessDetails details;
    const KernelHandle process(
        ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (!process.IsValid()) {
        details.error = ::GetLastError();
        return details;
    }
    // Loaded on the first call and kept in the member for later ones; a load that failed is tried
    // again next time.
    if (!psapi_.IsValid()) {
        char system[MAX_PATH] = {};
        const UINT size = ::GetSystemDirectoryA(system, sizeof system);
        // When the buffer is too small, GetSystemDirectoryA returns the size it needs, so a result
        // of sizeof system or more is not a path length.
        if (size > 0 && size < sizeof system) {
            psapi_.Reset(::LoadLibraryA((std::string(system) + "\\psapi.dll").c_str()));
        }
    }
    const auto moduleName =
        LookupIn<decltype(&::GetModuleFileNameExA)>(psapi_.Get(), "GetModuleFileNameExA");
    char path[MAX_PATH * 2] = {};
    const DWORD length =
        moduleName != nullptr ? moduleName(process.Get(), nullptr, path, sizeof path - 1) : 0;
    details.path.assign(path, length < sizeof path ? length : 0);
    return details;
}

Answer<std::map<std::uint32_t, FileTime>> RealCheckWindows::ProcessorTimes(
    const std::vector<std::uint32_t>& pids) {
    // Summed over the threads, as Windows keeps a process's times: each thread's are its own to
    // tell (where a process's are told wrongly, as Wine tells every other process's as the
    // asking program's own).
    Answer<std::map<std::uint32_t, FileTime>> told;
    std::map<std::uint32_t, FileTime>& times = told.value;
    const KernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    // Failure gives an empty map with the error; a process missing from a map without an error had
    // no thread that could be read.
    if (!snapshot.IsValid()) return {{}, ::GetLastError()};
    THREADENTRY32 entry;
    std::memset(&entry, 0, sizeof entry);
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot.Get(), &entry); more;
         more = ::Thread32Next(snapshot.Get(), &entry)) {
        // The thread snapshot covers the whole system whatever process is named, so the threads of
        // other processes are dropped here.
        if (std::find(pids.begin(), pids.end(), entry.th32OwnerProcessID) == pids.end()) continue;
        const KernelHandle thread(::OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID));
        FILETIME created, exited, kernel, user;
        // A thread that has ended since the snapshot, or may not be opened, is passed over, so the
        // sum covers the threads readable now.
        if (thread.IsValid() && ::GetThreadTimes(thread.Get(), &created, &exited, &kernel, &user)) {
            // The first thread of a process creates its entry at zero. Threads with kernel and
            // user times of 30 and 20, then 10 and 40, add up to 100.
            times[entry.th32OwnerProcessID] += FromFileTime(kernel) + FromFileTime(user);
        }
    }
    return told;
}

Answer<OwnJob> RealCheckWindows::ThisProgramsJob() {
    Answer<OwnJob> told;
    const auto inJob = Lookup<decltype(&::IsProcessInJob)>("kernel32.dll", "IsProcessInJob");
    // Without the function the answer is the default one, with no error.
    if (inJob == nullptr) return told;
    BOOL in = FALSE;
    // A null job asks whether the process is in any job at all.
    if (!inJob(::GetCurrentProcess(), nullptr, &in)) {
        told.error = ::GetLastError();
        return told;
    }
    told.value.inJob = in != FALSE;
    if (!told.value.inJob) return told;
    // A null job: the one this program runs in.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    std::memset(&limits, 0, sizeof limits);
    if (!::QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits,
                                     sizeof limits, nullptr)) {
        told.error = ::GetLastError();
        return told;
    }
    // Flags of 0x2800 hold the 0x0800 bit and give true; 0x2000 alone gives false.
    told.value.letsLeave = (limits.BasicLimitInformation.LimitFlags & kBreakawayAllowed) != 0;
    return told;
}

Started RealCheckWindows::StartDebugged(const std::string& program, const std::string& commandLine,
                                        Tie tie, bool leaveOwnJob) {
    Started started;
    const bool tied = tie == Tie::endsWithThisProgram;
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    std::memset(&info, 0, sizeof info);
    // CreateProcessA may write to its command line, so it gets a copy of its own.
    std::string line = commandLine;
    // Tied: started held, so that it is in the job before it can start anything.
    const DWORD flags = DEBUG_ONLY_THIS_PROCESS | (tied ? CREATE_SUSPENDED : 0u) |
                        (leaveOwnJob ? CREATE_BREAKAWAY_FROM_JOB : 0u);
    // Windows ties debugging to the thread that makes this call, so the same thread must wait for
    // the events and continue them. With leaveOwnJob, the call fails if this program's job does
    // not allow leaving, which ThisProgramsJob can tell beforehand.
    if (!::CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, flags, nullptr,
                          nullptr, &startup, &info)) {
        started.error = ::GetLastError();
        return started;
    }
    const KernelHandle thread(info.hThread);
    // The process handle is kept for reading debug strings and for ending the program later; the
    // thread handle is needed only in this call.
    debugged_.Reset(info.hProcess);
    debuggedPid_ = info.dwProcessId;
    started.pid = info.dwProcessId;
    // Whether the program lives on when this one ends (XP and later; 2000 cannot let it).
    if (const auto keep = Lookup<decltype(&::DebugSetProcessKillOnExit)>(
            "kernel32.dll", "DebugSetProcessKillOnExit")) {
        // This has to follow CreateProcessA, since the setting belongs to a thread that is already
        // debugging. Without it Windows ends the program together with its debugger.
        keep(tied ? TRUE : FALSE);
    }
    if (tied) {
        // A failed tie is told apart from a failed start: the program still runs and started.error
        // stays untouched.
        started.tieError = MakeKillOnCloseJob(job_);
        if (started.tieError == 0 && !::AssignProcessToJobObject(job_.Get(), debugged_.Get())) {
            started.tieError = ::GetLastError();
        }
        // A program left held would never run, and the trace would wait for it in vain.
        if (::ResumeThread(thread.Get()) == static_cast<DWORD>(-1)) {
            // The error is saved before TerminateProcess can replace it, and serves as the exit
            // code too. Clearing the handle and pid then leaves no trace of a started program.
            started.error = ::GetLastError();
            ::TerminateProcess(debugged_.Get(), started.error);
            debugged_.Reset();
            debuggedPid_ = 0;
            started.pid = 0;
        }
    }
    return started;
}

// False means that no event came in time or that the wait failed. After true the program stands
// still until ContinueDebugEvent is called.
bool RealCheckWindows::NextDebugEvent(DebugEvent& event, std::uint32_t timeoutMs) {
    DEBUG_EVENT raw;
    std::memset(&raw, 0, sizeof raw);
    if (!::WaitForDebugEvent(&raw, timeoutMs)) return false;
    // Kept for ContinueDebugEvent, which must name the process and thread of this very event.
    eventPid_ = raw.dwProcessId;
    eventTid_ = raw.dwThreadId;
    event = DebugEvent{};
    switch (raw.dwDebugEventCode) {
    case OUTPUT_DEBUG_STRING_EVENT: {
        const OUTPUT_DEBUG_STRING_INFO& info = raw.u.DebugString;
        event.kind = DebugEvent::Kind::outputString;
        // The length counts characters: 6 wide ones take 12 bytes, 6 narrow ones 6.
        const std::size_t unit = info.fUnicode ? sizeof(WCHAR) : 1;
        std::string bytes(info.nDebugStringLength * unit, '\0');
        SIZE_T read = 0;
        ::ReadProcessMemory(debugged_.Get(), info.lpDebugStringData, &bytes[0], bytes.size(), &read);
        // Cut to what was really read; a failed read gives an empty text, not an error.
        bytes.resize(read);
        if (info.fUnicode) {
            // The division drops an odd last byte left by a short read.
            std::wstring wide(bytes.size() / sizeof(WCHAR), L'\0');
            if (!wide.empty()) std::memcpy(&wide[0], bytes.data(), wide.size() * sizeof(WCHAR));
            wide.resize(std::wcslen(wide.c_str()));
            // The length of -1 makes the size include the closing null: "abc" gives 4, and the cut
            // at the end of this case brings the text back to 3.
            const int size = ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr,
                                                   nullptr);
            std::string text(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
            ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &text[0], size, nullptr, nullptr);
            bytes = text;
        }
        event.text = bytes.substr(0, std::strlen(bytes.c_str()));
        break;
    }
    case EXCEPTION_DEBUG_EVENT:
        event.kind = DebugEvent::Kind::exception;
        event.code = raw.u.Exception.ExceptionRecord.ExceptionCode;
        event.address =
            reinterpret_cast<std::uintptr_t>(raw.u.Exception.ExceptionRecord.ExceptionAddress);
        // A first chance comes before the program's own handlers have seen the exception, a second
        // after none of them took it.
        event.firstChance = raw.u.Exception.dwFirstChance != 0;
        break;
    case EXIT_PROCESS_DEBUG_EVENT:
        event.kind = DebugEvent::Kind::exitProcess;
        event.code = raw.u.ExitProcess.dwExitCode;
        break;
    case CREATE_PROCESS_DEBUG_EVENT:
        // The image file's handle is the debugger's to close; Windows closes the others.
        KernelHandle(raw.u.CreateProcessInfo.hFile).Reset();
        event.kind = DebugEvent::Kind::createProcess;
        break;
    case LOAD_DLL_DEBUG_EVENT:
        // Each library loaded brings a file handle of its own, which would otherwise stay open as
        // long as this program runs.
        KernelHandle(raw.u.LoadDll.hFile).Reset();
        event.kind = DebugEvent::Kind::loadLibrary;
        break;
    default: event.kind = DebugEvent::Kind::other; break;
    }
    return true;
}

// To be called once for each event NextDebugEvent returned, on the same thread. For an exception,
// true lets the program go on as if it were dealt with and false passes it to the program's own
// handlers; for other events both simply continue.
WinError RealCheckWindows::ContinueDebugEvent(bool handled) {
    if (!::ContinueDebugEvent(eventPid_, eventTid_,
                              handled ? DBG_CONTINUE : static_cast<DWORD>(DBG_EXCEPTION_NOT_HANDLED))) {
        return ::GetLastError();
    }
    return 0;
}

WinError RealCheckWindows::Detach() {
    const auto stop =
        Lookup<decltype(&::DebugActiveProcessStop)>("kernel32.dll", "DebugActiveProcessStop");
    if (stop == nullptr) return ERROR_PROC_NOT_FOUND;
    // The handle and the job are kept, so TerminateDebugged still works afterwards, and a tied
    // program stays tied.
    return stop(debuggedPid_) ? 0 : ::GetLastError();
}

WinError RealCheckWindows::TerminateDebugged() {
    // No handle is held before the first successful start, or after a start whose program could
    // not be resumed.
    if (!debugged_.IsValid()) return ERROR_INVALID_HANDLE;
    return ::TerminateProcess(debugged_.Get(), 1) ? 0 : ::GetLastError();
}

WinError RealCheckWindows::Terminate(std::uint32_t pid) {
    // Opened with the right to terminate and nothing more, so it works for any pid whose process
    // grants that, debugged or not.
    const KernelHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (!process.IsValid()) return ::GetLastError();
    return ::TerminateProcess(process.Get(), 1) ? 0 : ::GetLastError();
}

}  // namespace platform
