// The launcher with one fault planted, for launchcheck's own tests: the launcher's own code over
// the real Windows calls, one of them made wrong, as LAUNCH_PLANTED_FAULT names it:
//   shown   the installer is started with its window shown
//   nowait  the wait sees no process and takes no time: the marker comes while the installer runs
//   bytes   the marker's last byte is wrong
//   kind    XP is told as 5.2: the wrong kind for the version, and nothing is started
//   crash   an access violation at the final pause
//   linger  a minute's pause once the marker's bytes are written, before the launcher ends
//   mute    no launcher at all: it tells nothing, writes nothing and ends at once
// Without it, the launcher as it ships.
#include <windows.h>

#include <cstring>
#include <string>

#include "launch/app/launcher_app.h"
#include "platform/real_windows.h"

namespace {

std::string PlantedFault() {
    char fault[32] = {};
    GetEnvironmentVariableA("LAUNCH_PLANTED_FAULT", fault, sizeof fault);
    return fault;
}

constexpr std::uint32_t kLingerMs = 60000;

// Every call goes to the real Windows; the planted fault changes one.
class FaultyWindows final : public platform::WindowsApi {
public:
    FaultyWindows(void* instance, std::string fault) : real_(instance), fault_(std::move(fault)) {}

    const char* GetCommandLineA() override { return real_.GetCommandLineA(); }
    std::uint32_t SetErrorMode(std::uint32_t mode) override { return real_.SetErrorMode(mode); }
    std::uint32_t GetModuleFileNameA(char* buffer, std::uint32_t size) override {
        return real_.GetModuleFileNameA(buffer, size);
    }
    bool SetCurrentDirectoryA(const char* path) override { return real_.SetCurrentDirectoryA(path); }
    bool GetVersionExA(platform::VersionRecord& record) override {
        const bool read = real_.GetVersionExA(record);
        if (fault_ == "kind" && record.major == 5 && record.minor == 1) record.minor = 2;
        return read;
    }
    platform::ModuleHandle LoadLibraryA(const char* name) override { return real_.LoadLibraryA(name); }
    platform::FunctionAddress GetProcAddress(platform::ModuleHandle library,
                                             const char* name) override {
        return real_.GetProcAddress(library, name);
    }
    bool FreeLibrary(platform::ModuleHandle library) override { return real_.FreeLibrary(library); }
    std::uint32_t GetSystemDirectoryA(char* buffer, std::uint32_t size) override {
        return real_.GetSystemDirectoryA(buffer, size);
    }
    platform::Handle GetCurrentProcess() override { return real_.GetCurrentProcess(); }
    bool IsWow64Process(platform::FunctionAddress function, platform::Handle process,
                        int& wow64) override {
        return real_.IsWow64Process(function, process, wow64);
    }
    std::uint32_t WinExec(const char* commandLine, std::uint32_t show) override {
        return real_.WinExec(commandLine, fault_ == "shown" ? SW_SHOWNORMAL : show);
    }
    void Sleep(std::uint32_t milliseconds) override {
        if (fault_ == "nowait" && milliseconds == 1000) return;
        if (fault_ == "crash" && milliseconds == 2000) {
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        }
        real_.Sleep(milliseconds);
    }
    int MessageBoxA(const char* text, const char* caption) override {
        return real_.MessageBoxA(text, caption);
    }
    bool EnumProcesses(platform::FunctionAddress function, std::uint32_t* ids, std::uint32_t bytes,
                       std::uint32_t& bytesReturned) override {
        const bool listed = real_.EnumProcesses(function, ids, bytes, bytesReturned);
        if (fault_ == "nowait") bytesReturned = 0;
        return listed;
    }
    platform::Handle OpenProcess(std::uint32_t access, bool inherit, std::uint32_t pid) override {
        return real_.OpenProcess(access, inherit, pid);
    }
    bool EnumProcessModules(platform::FunctionAddress function, platform::Handle process,
                            platform::ModuleHandle* modules, std::uint32_t bytes,
                            std::uint32_t& bytesNeeded) override {
        return real_.EnumProcessModules(function, process, modules, bytes, bytesNeeded);
    }
    std::uint32_t GetModuleBaseNameA(platform::FunctionAddress function, platform::Handle process,
                                     platform::ModuleHandle module, char* name,
                                     std::uint32_t size) override {
        return real_.GetModuleBaseNameA(function, process, module, name, size);
    }
    bool CloseHandle(platform::Handle handle) override { return real_.CloseHandle(handle); }
    platform::Handle CreateToolhelp32Snapshot(std::uint32_t flags, std::uint32_t pid) override {
        return real_.CreateToolhelp32Snapshot(flags, pid);
    }
    bool Process32First(platform::Handle snapshot, platform::ToolhelpProcessRecord& record) override {
        return real_.Process32First(snapshot, record);
    }
    bool Process32Next(platform::Handle snapshot, platform::ToolhelpProcessRecord& record) override {
        return fault_ != "nowait" && real_.Process32Next(snapshot, record);
    }
    platform::Handle CreateFileA(const char* path, std::uint32_t access, std::uint32_t share,
                                 std::uint32_t disposition,
                                 std::uint32_t flagsAndAttributes) override {
        return real_.CreateFileA(path, access, share, disposition, flagsAndAttributes);
    }
    bool GetFileInformationByHandle(platform::Handle file,
                                    platform::FileInformation& information) override {
        return real_.GetFileInformationByHandle(file, information);
    }
    bool WriteFile(platform::Handle file, const void* data, std::uint32_t size,
                   std::uint32_t& written) override {
        std::string bytes(static_cast<const char*>(data), size);
        if (fault_ == "bytes" && !bytes.empty()) bytes.back() = ' ';
        const bool wrote = real_.WriteFile(file, bytes.data(), size, written);
        if (fault_ == "linger") real_.Sleep(kLingerMs);
        return wrote;
    }
    std::uint32_t GetLastError() override { return real_.GetLastError(); }
    void OutputDebugStringA(const char* text) override { real_.OutputDebugStringA(text); }
    bool IsDBCSLeadByte(std::uint8_t byte) override { return real_.IsDBCSLeadByte(byte); }
    void CharUpperBuffA(char* character, std::uint32_t length) override {
        real_.CharUpperBuffA(character, length);
    }

private:
    platform::RealWindows real_;
    std::string fault_;
};

CLauncherApp theApp;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (PlantedFault() == "mute") return 0;
    FaultyWindows windows(instance, PlantedFault());
    return framework::RunApplication(theApp, windows);
}
