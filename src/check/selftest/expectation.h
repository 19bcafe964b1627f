#pragma once

#include <string>

#include "platform/check_processes.h"

// What the launcher must do on a Windows, worked out from the documented table of versions and
// kinds, independently of the launcher's own code: a check that reused the launcher's
// classification would agree with any slip in it.
namespace check {

using platform::MachineVersion;

enum class WatchMethod { none, processStatus, toolhelp };

struct Expectation {
    unsigned kind = 0;         // the number the launcher's debug output gives the kind
    const char* name = "";     // the Windows it is, for people
    bool startsInstaller = false;
    WatchMethod method = WatchMethod::none;
};

Expectation ExpectationFor(const MachineVersion& machine);

// "the process-status library", "the tool-help snapshot", as the launcher's debug output says it.
const char* WatchMethodText(WatchMethod method);

// Whether the launcher waits for a process of this name: setup.exe, or any name ending in .tmp,
// in any case.
bool LauncherWaitsFor(const std::string& name);

// "Windows 5.1 (build 2600), workstation, no WOW64" and the like.
std::string Describe(const MachineVersion& machine);

}  // namespace check
