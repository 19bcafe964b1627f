#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/check_windows.h"

// The self-test: the launcher's whole job on this machine, with a stand-in installer chain, held
// to what this Windows requires. It touches nothing of the machine for good: c:\csb.log is put
// back as it was and the folder it works in is removed, also when it fails, is stopped or is
// killed (journal.h).
namespace check {

inline constexpr int kSelfTestPassed = 0;
inline constexpr int kSelfTestFailed = 1;
inline constexpr int kSelfTestCouldNotRun = 2;

// A correct run of the launcher ends within about ten seconds: the stand-in's helper lives three,
// then at most a pass and the final pause. One that has not ended this long after its start is
// ended, and fails.
inline constexpr std::uint32_t kLauncherLimitMs = 120000;

struct SelfTestOptions {
    std::string launcher;  // empty: the launch.exe beside this program
    std::string report;    // empty: launchcheck-report.txt in the temporary folder
    // Also the debug-mode run, whose boxes a person at the desktop closes.
    bool interactive = false;
};

int SelfTest(platform::CheckWindows& windows, const SelfTestOptions& options);

// The installer processes running now ("setup.exe (pid 1234)"), named as the launcher would
// wait for them: setup.exe, or a name ending in .tmp, in any case. The error: the process list
// could not be read, and nothing is known.
platform::Answer<std::vector<std::string>> InstallerProcesses(platform::CheckWindows& windows);

}  // namespace check
