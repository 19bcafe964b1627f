#pragma once

#include <cstdint>

#include "check/check_windows.h"

namespace platform {

// launchcheck's seam over the real Win32 API: each operation is the Windows calls it names, with
// no logic of its own beyond turning their answers into the seam's.
class RealCheckWindows final : public check::CheckWindows {
public:
    RealCheckWindows();
    ~RealCheckWindows() override;
    RealCheckWindows(const RealCheckWindows&) = delete;
    RealCheckWindows& operator=(const RealCheckWindows&) = delete;

    check::MachineVersion ReadMachine() override;
    bool IsElevated() override;
    std::vector<check::RunningProcess> Processes() override;
    std::uint64_t TickMs() override;
    std::string LocalTime() override;
    void Sleep(std::uint32_t milliseconds) override;
    std::uint32_t StartDebugged(const std::string& commandLine, const std::string& folder) override;
    bool NextDebugEvent(check::DebugEvent& event, std::uint32_t timeoutMs) override;
    void ContinueDebugEvent(bool handled) override;
    bool Detach() override;
    bool TerminateDebugged() override;
    bool Terminate(std::uint32_t pid) override;
    bool StopRequested() override;
    std::optional<std::string> ReadFile(const std::string& path) override;
    bool WriteFile(const std::string& path, const std::string& bytes, bool append) override;
    bool RemoveFile(const std::string& path) override;
    bool FileExists(const std::string& path) override;
    std::optional<double> LastWriteSeconds(const std::string& path) override;
    double NowSeconds() override;
    bool CreateFolder(const std::string& path) override;
    bool RemoveFolder(const std::string& path) override;
    std::string TempFolder() override;
    std::string ProgramPath() override;
    bool WriteStandInInstaller(const std::string& path) override;
    std::string FileVersion(const std::string& path) override;
    bool WindowShown(const std::string& caption) override;
    void Out(const std::string& line) override;
    void Err(const std::string& line) override;

private:
    void* process_ = nullptr;  // the debugged process
    std::uint32_t pid_ = 0;
    std::uint32_t eventPid_ = 0;  // the event waiting to be continued
    std::uint32_t eventTid_ = 0;
    std::uint32_t lastTick_ = 0;
    std::uint64_t tickHigh_ = 0;
};

}  // namespace platform
