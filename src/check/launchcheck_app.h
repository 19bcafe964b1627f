#pragma once

#include <string>
#include <vector>

#include "platform/check_windows.h"

// launchcheck's commands: what its command line asks for, and its exit code.
namespace check {

// Exit codes besides the self-test's (0 passed, 1 failed, 2 could not run) and the traced
// launcher's own.
inline constexpr int kExitCannotStart = 3;   // trace: the launcher could not be started
inline constexpr int kExitTraceStopped = 4;  // trace: stopped while the launcher still ran
inline constexpr int kExitUsage = 5;         // the command line is wrong
inline constexpr int kExitEndedWaiting = 6;  // trace --end-if-waiting: a window waited, run ended

int RunLaunchCheck(platform::CheckWindows& windows, const std::vector<std::string>& arguments);

// The text of --help.
extern const char kUsage[];

}  // namespace check
