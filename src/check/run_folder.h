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

// The processes of a self-test's run that run now: those whose program lies in its folder, and,
// where Windows does not tell a process's path, those the stand-in installer logged there (or in
// a run's folder inside it) under a stand-in's name (an identifier alone may have been given to another program since).
std::vector<std::uint32_t> RunProcesses(platform::CheckWindows& windows,
                                        const std::string& folder);

// Ends the run's processes until none is left, or for a few seconds at most; how many it ended.
int EndRunProcesses(platform::CheckWindows& windows, const std::string& folder);

// Removes the folder, trying again for a few seconds: Windows lets go of an ended program's file
// a moment after its end. 0, or why the folder stays.
platform::WinError RemoveRunFolder(platform::CheckWindows& windows, const std::string& folder);

}  // namespace check
