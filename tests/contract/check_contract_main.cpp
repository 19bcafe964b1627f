// launchcheck's contract tests' entry under Windows, and the child programs they start: the
// same program, in one of the modes check_contract_world.h names.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "contract/check_contract_world.h"
#include "platform/real_check_windows.h"

namespace {

std::string OwnPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

// The program's own handler of the exception it raises: it goes on after it.
LONG CALLBACK HandleOwnException(EXCEPTION_POINTERS* exception) {
    return exception->ExceptionRecord->ExceptionCode == kContractException
               ? EXCEPTION_CONTINUE_EXECUTION
               : EXCEPTION_CONTINUE_SEARCH;
}

// Starts this program with --sleep tied to this one's life, tells its identifier in tie.txt,
// and lets it run until this one is ended.
int Tie() {
    platform::RealCheckWindows windows;
    const std::string self = OwnPath();
    const platform::Started started = windows.StartDebugged(
        self, "\"" + self + "\" --sleep " + std::to_string(kTiedLifetimeMs),
        platform::Tie::endsWithThisProgram, false);
    if (started.error != 0 || started.tieError != 0) return 2;
    windows.WriteFile(self.substr(0, self.rfind('\\') + 1) + "tie.txt", std::to_string(started.pid));
    for (;;) {
        platform::DebugEvent event;
        if (windows.NextDebugEvent(event, 1000)) {
            windows.ContinueDebugEvent(event.kind != platform::DebugEvent::Kind::exception ||
                                       event.code == 0x80000003);
        }
    }
}

DWORD WINAPI Spin(void* milliseconds) {
    const DWORD until = GetTickCount() + static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(milliseconds));
    volatile unsigned long spun = 0;
    while (static_cast<int>(until - GetTickCount()) > 0) ++spun;
    return 0;
}

DWORD WINAPI Rest(void* milliseconds) {
    Sleep(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(milliseconds)));
    return 0;
}

// Works that long in a worker thread, made between two threads that wait (the main one waits
// too): a process's processor time is its threads' together, not its first's or its last's.
int Busy(DWORD milliseconds) {
    void* const lasting = reinterpret_cast<void*>(static_cast<std::uintptr_t>(milliseconds));
    HANDLE threads[] = {CreateThread(nullptr, 0, Rest, lasting, 0, nullptr),
                        CreateThread(nullptr, 0, Spin, lasting, 0, nullptr),
                        CreateThread(nullptr, 0, Rest, lasting, 0, nullptr)};
    WaitForMultipleObjects(3, threads, TRUE, INFINITE);
    for (HANDLE thread : threads) CloseHandle(thread);
    return static_cast<int>(kSleptExitCode);
}

std::uint64_t Units(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

int KernelWork() {
    FILETIME created, exited, kernel, user;
    const DWORD until = GetTickCount() + 30000;
    do {
        for (int i = 0; i < 1000; ++i) SwitchToThread();
        GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    } while (Units(kernel) < kKernelWork && static_cast<int>(until - GetTickCount()) > 0);
    const std::string self = OwnPath();
    platform::RealCheckWindows windows;
    windows.WriteFile(self.substr(0, self.rfind('\\') + 1) + kKernelFile,
                      std::to_string(Units(kernel)) + " " + std::to_string(Units(user)));
    Sleep(INFINITE);
    return 0;
}

// Tells in debuggers.txt beside it whether a debugger watches it, then starts itself to tell the
// same of its own child, and ends.
void TellDebugger() {
    const std::string self = OwnPath();
    platform::RealCheckWindows windows;
    windows.AppendFile(self.substr(0, self.rfind('\\') + 1) + kDebuggersFile,
                       IsDebuggerPresent() ? "debugged\n" : "not debugged\n");
}

int TellDebuggers() {
    TellDebugger();
    const std::string self = OwnPath();
    std::string line = "\"" + self + "\" --tell-debugger";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(self.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &child)) {
        return 2;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--sleep") == 0) {
        Sleep(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
        return static_cast<int>(kSleptExitCode);
    }
    if (argc == 2 && std::strcmp(argv[1], "--print-throw-exit") == 0) {
        OutputDebugStringA(kContractLine);
        AddVectoredExceptionHandler(1, HandleOwnException);
        RaiseException(kContractException, 0, 0, nullptr);
        return static_cast<int>(kThrownExitCode);
    }
    if (argc == 2 && std::strcmp(argv[1], "--tie") == 0) return Tie();
    if (argc == 2 && std::strcmp(argv[1], "--tell-debuggers") == 0) return TellDebuggers();
    if (argc == 2 && std::strcmp(argv[1], "--kernel-work") == 0) return KernelWork();
    if (argc == 2 && std::strcmp(argv[1], "--tell-debugger") == 0) {
        TellDebugger();
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--busy") == 0) {
        return Busy(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    }
    if (argc == 2 && std::strcmp(argv[1], "--box") == 0) {
        MessageBoxA(nullptr, kBoxText, kBoxCaption, MB_OK);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
