/*
 * Recognises the folder of a self-test's run, finds and ends the processes that belong to it, and
 * removes it with its contents. Processes are found by joining two sources: the process ids logged
 * in the folder and the paths Windows gives for what runs now. The logs lie in the folder itself,
 * so processes must be ended before it is removed, which also frees the program files they keep in
 * use. Folder paths are joined by plain concatenation throughout and must end in a backslash.
 */
#include "check/record/run_folder.h"

#include <set>

#include "check/common/text.h"

namespace check {
namespace {

// How long ending a run's processes and removing its folder are tried, and how often.
constexpr std::uint32_t kTryForMs = 5000;
// With 5000 ms in all this makes about fifty tries, fewer when a try itself takes long.
constexpr std::uint32_t kTryEveryMs = 100;

bool LogsItself(const std::string& name) {
    const std::string upper = UpperAscii(name);
    return upper == "SETUP.EXE" || upper == UpperAscii(kHelperName);
}

// Compares text only, ignoring ASCII case. The folder's closing backslash matters: without it,
// launchcheck-1 would also take in launchcheck-12. The folder itself does not count as inside.
bool Inside(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() &&
           UpperAscii(path.substr(0, folder.size())) == UpperAscii(folder);
}

// The programs a run puts in its folder, by full path in upper case.
std::set<std::string> OwnCopies(const std::string& folder) {
    std::set<std::string> copies;
    for (const char* run : {kSilentRun, kDebugRun}) {
        for (const char* program : {"launch.exe", "Setup.exe", kHelperName}) {
            // Two runs of three programs give six paths, such as
            // C:\T\LAUNCHCHECK-7\SILENT\SETUP.EXE for the folder C:\T\launchcheck-7\.
            copies.insert(UpperAscii(folder + run + program));
        }
    }
    return copies;
}

// Removes what a folder holds, then the folder: 0, or the first refusal.
platform::WinError RemoveTree(platform::CheckWindows& windows, const std::string& folder) {
    // The first refusal is kept but does not stop the work, so that as much as possible goes in
    // one pass. It is returned in preference to the folder's own error, which would merely say
    // that something is left inside.
    platform::WinError first = 0;
    const auto listed = windows.ListFolder(folder);
    if (!listed.ok() && listed.error != platform::kErrorFileNotFound) first = listed.error;
    for (const platform::FolderEntry& entry : listed.value) {
        const std::string path = folder + entry.name;
        // Only a real folder is entered. A link to a folder is removed as an empty folder is,
        // which takes the link and not its target; the rest are removed as files.
        const platform::WinError removed =
            entry.link() || !entry.folder()
                ? (entry.folder() ? windows.RemoveEmptyFolder(path) : windows.RemoveFile(path))
                : RemoveTree(windows, path + "\\");
        if (first == 0) first = removed;
    }
    const platform::WinError removed = windows.RemoveEmptyFolder(folder);
    return first != 0 ? first : removed;
}

}  // namespace

bool IsRunFolder(const std::string& folder, const std::string& tempFolder) {
    const std::string prefix = tempFolder + "launchcheck-";
    // The temporary folder itself must be a full path on a drive, as Windows gives it.
    if (tempFolder.size() < 3 || tempFolder[1] != ':' || tempFolder[2] != '\\' ||
        tempFolder.back() != '\\' || tempFolder.find("\\..\\") != std::string::npos ||
        tempFolder.find("\\.\\") != std::string::npos) {
        return false;
    }
    // The 2 stands for at least one digit and the closing backslash.
    if (folder.size() < prefix.size() + 2 || folder.back() != '\\' ||
        UpperAscii(folder.substr(0, prefix.size())) != UpperAscii(prefix)) {
        return false;
    }
    const std::string digits = folder.substr(prefix.size(), folder.size() - prefix.size() - 1);
    return digits.size() <= 20 &&
           digits.find_first_not_of("0123456789") == std::string::npos;
}

// Only lines ended by a newline are read, so a process id still being written is not taken for a
// shorter one. The value starts after the first ": ", and a command line may therefore hold that
// pair itself.
std::vector<SetupStart> ParseSetupLog(const std::string& text) {
    std::vector<SetupStart> starts;
    SetupStart current;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        const std::string field = line.substr(0, colon);
        const std::string value = line.substr(colon + 2);
        if (field == "command line") {
            current = SetupStart{};
            current.commandLine = value;
        } else if (field == "current directory") {
            current.currentDirectory = value;
        } else if (field == "show window") {
            current.showWindow = value;
        } else if (field == "process id") {
            // The last field of a start: the record is whole.
            std::uint64_t pid = 0;
            // An id that is no number or does not fit 32 bits, such as 4294967296, drops the whole
            // start.
            if (ReadWhole(value, pid) && pid <= 0xFFFFFFFFu) {
                current.pid = static_cast<std::uint32_t>(pid);
                starts.push_back(current);
            }
        }
    }
    return starts;
}

platform::Answer<std::vector<std::uint32_t>> RunProcesses(platform::CheckWindows& windows,
                                                          const std::string& folder) {
    std::set<std::uint32_t> logged;
    for (const char* run : {kSilentRun, kDebugRun}) {
        const auto log = windows.ReadFile(folder + run + kSetupLog);
        for (const SetupStart& start : ParseSetupLog(log.value)) logged.insert(start.pid);
    }
    const std::set<std::string> copies = OwnCopies(folder);
    platform::Answer<std::vector<std::uint32_t>> found;
    const auto processes = windows.Processes();
    if (!processes.ok()) return {{}, processes.error};
    for (const platform::RunningProcess& process : processes.value) {
        const platform::ProcessDetails details = windows.Details(process.pid);
        // A logged id alone is not enough: if 4120 was logged and now belongs to
        // C:\Windows\notepad.exe, the path is known and lies outside the folder, so that process
        // is left alone.
        const bool ours =
            copies.count(UpperAscii(details.path)) != 0 ||
            (logged.count(process.pid) != 0 &&
             (details.path.empty() ? LogsItself(process.name) : Inside(details.path, folder)));
        if (ours) found.value.push_back(process.pid);
    }
    return found;
}

// Each pass looks first and ends processes after, so the result comes from a look and not from
// what Terminate returned. The set counts an id once even if it is still listed on the next pass.
// Without a process list it gives up at once.
Ended EndRunProcesses(platform::CheckWindows& windows, const std::string& folder) {
    std::set<std::uint32_t> ended;
    Ended result;
    const std::uint64_t until = windows.TickMs() + kTryForMs;
    for (;;) {
        const auto running = RunProcesses(windows, folder);
        result.count = static_cast<int>(ended.size());
        result.error = running.error;
        result.left = !running.value.empty();
        result.ranOn = result.ranOn || result.left;
        if (!running.ok() || running.value.empty() || windows.TickMs() >= until) return result;
        for (const std::uint32_t pid : running.value) {
            if (windows.Terminate(pid) == 0) ended.insert(pid);
        }
        windows.Sleep(kTryEveryMs);
    }
}

// Call it only for a folder that IsRunFolder accepts, as it does not test that itself. Each try
// lists anew what is left, and a folder already gone counts as removed.
platform::WinError RemoveRunFolder(platform::CheckWindows& windows, const std::string& folder) {
    const std::uint64_t until = windows.TickMs() + kTryForMs;
    for (;;) {
        const platform::WinError removed = RemoveTree(windows, folder);
        if (removed == 0 || removed == platform::kErrorFileNotFound ||
            removed == platform::kErrorPathNotFound) {
            return 0;
        }
        if (windows.TickMs() >= until) return removed;
        windows.Sleep(kTryEveryMs);
    }
}

}  // namespace check
