#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/check_windows.h"
#include "platform/owned.h"

namespace platform {

// launchcheck's seam over the real Win32 API: each operation is the Windows calls it names, with
// no logic of its own beyond turning their answers into the seam's, and the error code of every
// call that fails. Its handles are owned (owned.h). Written in three parts: processes and
// debugging (real_check_processes.cpp), files (real_check_files.cpp), and the console, clocks and
// desktop (real_check_session.cpp).
class RealCheckWindows final : public CheckWindows {
public:
    RealCheckWindows();
    RealCheckWindows(const RealCheckWindows&) = delete;
    RealCheckWindows& operator=(const RealCheckWindows&) = delete;

    MachineVersion ReadMachine() override;
    Answer<bool> IsElevated() override;
    std::uint32_t ThisProcess() override;
    Answer<std::string> AccountSid() override;
    Answer<std::vector<RunningProcess>> Processes() override;
    ProcessDetails Details(std::uint32_t pid) override;
    Answer<std::map<std::uint32_t, FileTime>> ProcessorTimes(
        const std::vector<std::uint32_t>& pids) override;
    Answer<OwnJob> ThisProgramsJob() override;
    Started StartDebugged(const std::string& program, const std::string& commandLine, Tie tie,
                          bool leaveOwnJob) override;
    bool NextDebugEvent(DebugEvent& event, std::uint32_t timeoutMs) override;
    WinError ContinueDebugEvent(bool handled) override;
    WinError Detach() override;
    WinError TerminateDebugged() override;
    WinError Terminate(std::uint32_t pid) override;

    Answer<std::string> ReadFile(const std::string& path) override;
    WinError WriteFile(const std::string& path, const std::string& bytes) override;
    WinError AppendFile(const std::string& path, const std::string& bytes) override;
    WinError RemoveFile(const std::string& path) override;
    FileState QueryFile(const std::string& path) override;
    WinError SetFileTimes(const std::string& path, FileTime created, FileTime accessed,
                          FileTime written) override;
    WinError SetFileAttributes(const std::string& path, std::uint32_t attributes) override;
    WinError TryOpenToWrite(const std::string& path) override;
    HeldFile HoldNewFile(const std::string& path, const std::string& bytes) override;
    HeldFile HoldExistingFile(const std::string& path) override;
    Answer<FileSecurity> HeldFileSecurity(std::uint32_t id) override;
    HeldFile HoldToRewrite(const std::string& path) override;
    WinError RewriteHeld(std::uint32_t id, const std::string& bytes) override;
    HeldFile ReadHeld(std::uint32_t id) override;
    WinError SetHeldTimesAndAttributes(std::uint32_t id, FileTime created, FileTime accessed,
                                       FileTime written, std::uint32_t attributes) override;
    WinError ReleaseHeld(std::uint32_t id) override;
    WinError RemoveHeldFile(std::uint32_t id) override;
    WinError CreateFolder(const std::string& path) override;
    Answer<std::vector<FolderEntry>> ListFolder(const std::string& path) override;
    WinError RemoveEmptyFolder(const std::string& path) override;
    Answer<std::string> TempFolder() override;
    Answer<std::string> FullPath(const std::string& path) override;
    Answer<std::string> ProgramPath() override;
    WinError WriteStandInInstaller(const std::string& path) override;
    Answer<std::string> FileVersion(const std::string& path) override;

    std::uint64_t TickMs() override;
    FileTime SystemTime() override;
    std::string LocalTime() override;
    void Sleep(std::uint32_t milliseconds) override;
    std::string ErrorMessage(WinError error) override;
    void Out(const std::string& line) override;
    void Err(const std::string& line) override;
    StopRequest StopRequested() override;
    std::vector<TopWindow> TopWindows() override;
    DialogParts ReadDialog(std::uint64_t id) override;

    // A process's path as Windows before Vista tells it: through the process-status library,
    // asked with the rights to read the process. Details takes it where the newer call is
    // missing; apart, a test drives it where that call is there (Wine has it on every version).
    ProcessDetails DetailsByProcessStatus(std::uint32_t pid);

private:
    struct Held {
        KernelHandle file;
        std::string path;
        bool removable = false;  // opened with the right to remove it
    };

    // The program this one debugs, and its job; the event waiting to be continued.
    KernelHandle debugged_;
    KernelHandle job_;
    std::uint32_t debuggedPid_ = 0;
    std::uint32_t eventPid_ = 0;
    std::uint32_t eventTid_ = 0;
    // The process-status library, for a process's path where Windows is older than Vista.
    LoadedLibrary psapi_;
    std::map<std::uint32_t, Held> held_;
    std::uint32_t nextHeld_ = 1;
    std::uint32_t lastTick_ = 0;
    std::uint64_t tickHigh_ = 0;
};

}  // namespace platform
