#pragma once

#include <string>

#include "launch/os/os_kind.h"
#include "platform/windows_api.h"
#include "launch/procwatch/process_list.h"

// How the wait takes its snapshots on a kind of Windows.
enum class WaitMethod { none, processStatus, toolhelp };
WaitMethod WaitMethodFor(OsKind kind);
// The method in a few words for people, such as "the tool-help snapshot".
const char* WaitMethodName(WaitMethod method);

// Upper-cases the name in place, then tells whether it is an installer process: its last four
// bytes (the whole name when shorter) equal the suffix, or the whole name is "SETUP.EXE".
bool IsInstallerProcess(platform::WindowsApi& windows, std::string& name, const char* suffix);

// Polls once a second until a snapshot holds no installer process. The snapshot method follows
// g_nOsKind; kinds without one examine the list unchanged. In debug mode the end is shown in a
// box. The debug output names the installer processes whenever the set that holds the wait
// changes, and how many passes the wait took. There is no time limit.
void WaitForSetup(platform::WindowsApi& windows, ProcessList& list, const char* suffix);
