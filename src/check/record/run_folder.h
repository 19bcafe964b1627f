#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/check_windows.h"

// The folder a self-test's run lives in, and the processes that belong to that run: what is
// ended and removed when the run is over, and when a later start finds a run that was killed.
namespace check {

// Each run of the launcher has a folder of its own inside the self-test's folder.
inline constexpr char kSilentRun[] = "silent\\";
inline constexpr char kDebugRun[] = "debug\\";

// The stand-in installer's files beside the launcher: its log of every start, the helper's
// lifetime, the helper's name and the file it leaves as its last act.
inline constexpr char kSetupLog[] = "setup-log.txt";
inline constexpr char kChainFile[] = "chain.txt";
inline constexpr char kHelperName[] = "setup-helper.tmp";
inline constexpr char kHelperDone[] = "helper-done.txt";

// One start of the stand-in installer or its helper, as it logged it.
struct SetupStart {
    std::string commandLine;
    std::string currentDirectory;
    std::string showWindow;  // the window state it was asked for: "0" is hidden, "none" none
    std::uint32_t pid = 0;
};

// The starts the stand-in installer logged ("command line: ...", one field a line); a record
// still being written is not one yet.
std::vector<SetupStart> ParseSetupLog(const std::string& text);

// Whether a folder is one a self-test of this account makes for its run: exactly
// launchcheck-<digits>\ directly in the temporary folder given (Windows' own, in its long form).
// No other folder is ever emptied, and no other folder's programs are ended.
bool IsRunFolder(const std::string& folder, const std::string& tempFolder);

// The processes of a self-test's run that run now: those whose program is one of the run's own
// copies (the launcher, the stand-in installer and its helper, by full path), and those the
// stand-in installer logged in the folder whose path, where Windows tells it, lies in the folder,
// and whose name, where it does not, is a stand-in's (an identifier alone may have been given to
// another program since). The error: the process list could not be read.
platform::Answer<std::vector<std::uint32_t>> RunProcesses(platform::CheckWindows& windows,
                                                          const std::string& folder);

// What ending a run's processes came to.
struct Ended {
    int count = 0;              // how many were ended
    bool ranOn = false;         // the first look found some running (they may end by themselves)
    bool left = false;          // some still ran when it gave up
    platform::WinError error = 0;  // the process list could not be read: nothing is known

    bool done() const { return !left && error == 0; }
};

// Ends the run's processes until none is left, or for a few seconds at most.
Ended EndRunProcesses(platform::CheckWindows& windows, const std::string& folder);

// Removes the folder and what it holds, trying again for a few seconds: Windows lets go of an
// ended program's file a moment after its end. A link or junction in it goes as the link itself:
// what it leads to is never entered. 0, or why the folder stays.
platform::WinError RemoveRunFolder(platform::CheckWindows& windows, const std::string& folder);

}  // namespace check
