#pragma once

#include <string>

#include "launch/app/launcher_app.h"
#include "launch/app/switches.h"
#include "launch/framework/win_app.h"
#include "launch/os/os_kind.h"
#include "sim/simulated_windows.h"

// The process-wide state as the program itself starts it, read before any test runs: the values
// its own definitions give, never values a test chooses.
struct ProcessState {
    int silent;
    int debug;
    OsKind osKind;
};
inline const ProcessState kFreshProcess{g_bSilent, g_bDebug, g_nOsKind};

// Puts the process-wide state back to that of a fresh process, for the next whole run or unit.
inline void StartFreshProcess() {
    g_bSilent = kFreshProcess.silent;
    g_bDebug = kFreshProcess.debug;
    g_nOsKind = kFreshProcess.osKind;
}

// One whole run of the launcher on a simulated Windows, from the state a fresh process has, as
// the program entry would make it. Returns the exit code.
inline int RunLauncher(SimulatedWindows& windows, CLauncherApp& app) {
    StartFreshProcess();
    return framework::RunApplication(app, windows);
}

inline int RunLauncher(SimulatedWindows& windows) {
    CLauncherApp app;
    return RunLauncher(windows, app);
}

// Windows versions as the version query reports them.
struct WindowsVersion {
    const char* name;
    platform::VersionRecord record;
    bool wow64;
};

inline void ScriptVersion(SimulatedWindows& windows, const WindowsVersion& version) {
    windows.version = version.record;
    windows.wow64 = version.wow64;
}

// The ten bytes a finished run leaves at the start of the marker file.
inline const std::string kMarker("finish !!\0", 10);

// The Japanese code page, as the tables of double-byte cases name it.
inline constexpr auto k932 = SimulatedWindows::CodePage::Japanese932;
