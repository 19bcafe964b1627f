/*
 * Finds, ends and clears away what a self-test's run has left. The log text becomes a list of
 * starts, which is matched against the running processes; ending them repeats that lookup until it
 * comes back empty. Removing the folder is a separate step to take afterwards, since Windows keeps
 * a running program's file from being deleted. Folder arguments must end in a backslash, because
 * names are appended to them as they are.
 */
#include "check/run_folder.h"

#include <set>

#include "check/text.h"

namespace check {
namespace {

// How long ending a run's processes and removing its folder are tried, and how often.
constexpr std::uint32_t kTryForMs = 5000;
constexpr std::uint32_t kTryEveryMs = 100;

bool LogsItself(const std::string& name) {
    const std::string upper = UpperAscii(name);
    return upper == "SETUP.EXE" || upper == UpperAscii(kHelperName);
}

bool Inside(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() &&
           UpperAscii(path.substr(0, folder.size())) == UpperAscii(folder);
}

}  // namespace

std::vector<SetupStart> ParseSetupLog(const std::string& text) {
    std::vector<SetupStart> starts;
    SetupStart current;
    std::size_t at = 0;
    // Only lines closed by a newline are read: a tail such as "process id: 12", cut off from 1234,
    // must not pass for pid 12.
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        const std::string field = line.substr(0, colon);
        const std::string value = line.substr(colon + 2);
        if (field == "command line") {
            // Starting afresh drops the fields of a record that never reached its process id.
            current = SetupStart{};
            current.commandLine = value;
        } else if (field == "current directory") {
            current.currentDirectory = value;
        } else if (field == "show window") {
            current.showWindow = value;
        } else if (field == "process id") {
            // The last field of a start: the record is whole.
            std::uint64_t pid = 0;
            // The range is checked before the cast, which would turn 4294967296 into pid 0.
            if (ReadWhole(value, pid) && pid <= 0xFFFFFFFFu) {
                current.pid = static_cast<std::uint32_t>(pid);
                starts.push_back(current);
            }
        }
    }
    return starts;
}

std::vector<std::uint32_t> RunProcesses(platform::CheckWindows& windows,
                                        const std::string& folder) {
    std::vector<SetupStart> logged;
    for (const char* run : {"", kSilentRun, kDebugRun}) {
        const auto log = windows.ReadFile(folder + run + kSetupLog);
        for (const SetupStart& start : ParseSetupLog(log.value)) logged.push_back(start);
    }
    std::vector<std::uint32_t> found;
    const auto processes = windows.Processes();
    for (const platform::RunningProcess& process : processes.value) {
        const platform::ProcessDetails details = windows.Details(process.pid);
        bool ours = Inside(details.path, folder);
        // A known path settles the matter alone; the log counts only when the path is empty.
        if (details.path.empty() && LogsItself(process.name)) {
            for (const SetupStart& start : logged) ours = ours || start.pid == process.pid;
        }
        if (ours) found.push_back(process.pid);
    }
    return found;
}

int EndRunProcesses(platform::CheckWindows& windows, const std::string& folder) {
    // A set, because a process may still be listed on the pass after it was ended and must count
    // once.
    std::set<std::uint32_t> ended;
    const std::uint64_t until = windows.TickMs() + kTryForMs;
    for (;;) {
        const std::vector<std::uint32_t> running = RunProcesses(windows, folder);
        if (running.empty() || windows.TickMs() >= until) return static_cast<int>(ended.size());
        for (const std::uint32_t pid : running) {
            if (windows.Terminate(pid) == 0) ended.insert(pid);
        }
        windows.Sleep(kTryEveryMs);
    }
}

platform::WinError RemoveRunFolder(platform::CheckWindows& windows, const std::string& folder) {
    const std::uint64_t until = windows.TickMs() + kTryForMs;
    for (;;) {
        const platform::WinError removed = windows.RemoveFolder(folder);
        // A folder that is already gone counts as removed, so a repeated call succeeds.
        if (removed == 0 || removed == platform::kErrorFileNotFound ||
            removed == platform::kErrorPathNotFound) {
            return 0;
        }
        if (windows.TickMs() >= until) return removed;
        windows.Sleep(kTryEveryMs);
    }
}

}  // namespace check
