#pragma once

#include <string>

#include "platform/check_windows.h"

// How launchcheck tells what Windows answered, in its messages and reports.
namespace check {

// "Windows error 32: The process cannot access the file because it is being used by another
// process": the code and Windows' own text, where it has one.
std::string ErrorText(platform::CheckWindows& windows, platform::WinError error);

// A program as a report names it: its path, its version ("none (no version resource)" where it
// has none) and its SHA-256, to compare with a release's SHA256SUMS.
std::string ProgramText(platform::CheckWindows& windows, const std::string& path);

}  // namespace check
