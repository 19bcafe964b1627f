#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/check_windows.h"
#include "sim/sim_machine.h"
#include "sim/sim_programs.h"

// One run of launchcheck on a simulated machine: its process, and Windows as it sees it. It is as
// strict as Windows where launchcheck meets Windows: files by the machine's rules (sharing,
// folders, attributes, times on the one clock SystemTime reads), the process list with this
// program in it, a debugged program's events in Windows' order and held until continued, detach
// where the version has it, jobs, the console's requests to stop. An argument it does not model
// stops the test with a message instead of a guess.
//
// It can be killed as Windows kills a program, at a clock time or before a call (killBefore):
// from then on nothing it does reaches the machine, what it held is let go of, its job ends and
// the program it debugs ends with it (or goes on alone, where it was told to). Its logic still
// runs to its end in the test, with every call failing; a second one started on the same
// machine then finds what the first left.
class SimulatedCheckWindows final : public platform::CheckWindows {
public:
    // What unwinds a killed program's code (Die, below).
    struct Killed {};

    // A job that this program already runs in when it starts, as a deployment system's agent may
    // run it.
    enum class OuterJob { none, allowsBreakaway, forbidsBreakaway };

    // Windows ends a program this long after its console closes, if it has not ended.
    static constexpr std::uint64_t kCloseGraceMs = 5000;
    // The clock never gets this far in a run that ends: a wait that would go on for ever stops
    // the test here instead of hanging it.
    static constexpr std::uint64_t kClockLimitMs = 2ull * 60 * 60 * 1000;

    SimulatedCheckWindows(SimulatedMachine& machine, SimulatedPrograms& programs,
                          std::string programPath = "C:\\pkg\\launchcheck.exe");

    // --- the script -----------------------------------------------------------------------
    platform::MachineVersion version{5, 1, 2600, 1, false};
    platform::Answer<bool> elevation{true, 0};
    std::string tempFolder = "C:\\Temp\\";
    // The account this program runs as, and whether drive C keeps owners and access lists.
    std::string account = "S-1-5-21-7-7-7-500";
    bool volumeKeepsOwners = true;
    std::string currentFolder = "C:\\pkg";
    OuterJob outerJob = OuterJob::none;
    // A rewrite whose last byte the disk does not keep, its length kept (as a cut write leaves a
    // file): it reads back with a zero there.
    bool rewriteLosesLastByte = false;
    // The bytes of the stand-in installer this program carries, as it writes them.
    std::string standInImage = "stand-in installer";
    std::map<std::string, std::string> fileVersions;  // by the path in lower case
    // Calls Windows refuses, by the act the call records (act() below): the error it gives.
    std::function<platform::WinError(const std::string& act)> refuse;
    // Requests to stop, at a clock time: Ctrl+C, or the console closing.
    std::optional<std::uint64_t> interruptAtMs, closeAtMs;
    // Killed at a clock time, or just before the call that records an act for which this is true.
    std::optional<std::uint64_t> killAtMs;
    std::function<bool(const std::string& act)> killBefore;

    // --- what happened ----------------------------------------------------------------------
    std::vector<std::string> out, err;
    std::vector<std::string> acts;  // each call, as "WriteFile c:\csb.log"
    bool killed() const { return killed_; }
    std::uint32_t OwnPid() const { return ownPid_; }
    // This program ends: what it holds is let go of, its job ends.
    void Exit();

    // --- the seam ---------------------------------------------------------------------------
    platform::MachineVersion ReadMachine() override;
    platform::Answer<bool> IsElevated() override;
    std::uint32_t ThisProcess() override { return ownPid_; }
    platform::Answer<std::string> AccountSid() override;
    platform::Answer<std::vector<platform::RunningProcess>> Processes() override;
    platform::ProcessDetails Details(std::uint32_t pid) override;
    platform::Answer<std::map<std::uint32_t, platform::FileTime>> ProcessorTimes(
        const std::vector<std::uint32_t>& pids) override;
    platform::Answer<platform::OwnJob> ThisProgramsJob() override;
    platform::Started StartDebugged(const std::string& program, const std::string& commandLine,
                                    platform::Tie tie, bool leaveOwnJob) override;
    bool NextDebugEvent(platform::DebugEvent& event, std::uint32_t timeoutMs) override;
    platform::WinError ContinueDebugEvent(bool handled) override;
    platform::WinError Detach() override;
    platform::WinError TerminateDebugged() override;
    platform::WinError Terminate(std::uint32_t pid) override;

    platform::Answer<std::string> ReadFile(const std::string& path) override;
    platform::WinError WriteFile(const std::string& path, const std::string& bytes) override;
    platform::WinError AppendFile(const std::string& path, const std::string& bytes) override;
    platform::WinError RemoveFile(const std::string& path) override;
    platform::FileState QueryFile(const std::string& path) override;
    platform::WinError SetFileTimes(const std::string& path, platform::FileTime created,
                                    platform::FileTime accessed,
                                    platform::FileTime written) override;
    platform::WinError SetFileAttributes(const std::string& path,
                                         std::uint32_t attributes) override;
    platform::WinError TryOpenToWrite(const std::string& path) override;
    platform::HeldFile HoldNewFile(const std::string& path, const std::string& bytes) override;
    platform::HeldFile HoldExistingFile(const std::string& path) override;
    platform::Answer<platform::FileSecurity> HeldFileSecurity(std::uint32_t id) override;
    platform::HeldFile HoldToRewrite(const std::string& path) override;
    platform::WinError RewriteHeld(std::uint32_t id, const std::string& bytes) override;
    platform::HeldFile ReadHeld(std::uint32_t id) override;
    platform::WinError SetHeldTimesAndAttributes(std::uint32_t id, platform::FileTime created,
                                                 platform::FileTime accessed,
                                                 platform::FileTime written,
                                                 std::uint32_t attributes) override;
    platform::WinError ReleaseHeld(std::uint32_t id) override;
    platform::WinError RemoveHeldFile(std::uint32_t id) override;
    platform::WinError CreateFolder(const std::string& path) override;
    platform::Answer<std::vector<platform::FolderEntry>> ListFolder(
        const std::string& path) override;
    platform::WinError RemoveEmptyFolder(const std::string& path) override;
    platform::Answer<std::string> TempFolder() override;
    platform::Answer<std::string> FullPath(const std::string& path) override;
    platform::Answer<std::string> ProgramPath() override;
    platform::WinError WriteStandInInstaller(const std::string& path) override;
    platform::Answer<std::string> FileVersion(const std::string& path) override;

    std::uint64_t TickMs() override;
    platform::FileTime SystemTime() override;
    std::string LocalTime() override;
    void Sleep(std::uint32_t milliseconds) override;
    std::string ErrorMessage(platform::WinError error) override;
    void Out(const std::string& line) override;
    void Err(const std::string& line) override;
    platform::StopRequest StopRequested() override;
    std::vector<platform::TopWindow> TopWindows() override;
    platform::DialogParts ReadDialog(std::uint64_t id) override;

private:
    // Records a call; true when it must not reach the machine: this program is dead, or dies
    // now (killBefore). refused is set where the script refuses it.
    bool Act(const std::string& what, platform::WinError* refused = nullptr);
    // Ends this program where it stands, as a kill does: nothing of it runs on (Killed unwinds
    // its code to RunCheck), and it makes no time pass from then on, so what it started runs on
    // only as far as the next program on the machine lets the clock go.
    // Lets the clock run to a time, the programs with it, dying on the way where due; stops
    // early when until() becomes true.
    void RunUntil(std::uint64_t ms, const std::function<bool()>& until = nullptr);
    void Die();
    std::string Key(const std::string& path) const;
    SimulatedMachine::Opened Open(const std::string& path, std::uint32_t access,
                                  std::uint32_t share, std::uint32_t disposition,
                                  bool openLinkItself = false);
    // A held file's state as Windows tells it through the handle; a file's, by its key.
    platform::FileState HeldState(std::uint32_t open);
    platform::FileState StateOfKey(const std::string& key);

    SimulatedMachine& machine_;
    SimulatedPrograms& programs_;
    std::string programPath_;
    std::uint32_t ownPid_ = 0;
    bool killed_ = false;
    bool exited_ = false;
    bool eventHandedOut_ = false;
    std::map<std::uint32_t, std::uint32_t> held_;  // held file -> the machine's open
    std::uint32_t nextHeld_ = 1;
};
