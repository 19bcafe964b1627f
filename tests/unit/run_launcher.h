#pragma once

#include "app/launcher_app.h"
#include "app/switches.h"
#include "framework/win_app.h"
#include "os/os_kind.h"
#include "sim/simulated_windows.h"

// One whole run of the launcher on a simulated Windows, from fresh process-wide state, as the
// program entry would make it. Returns the exit code.
inline int RunLauncher(SimulatedWindows& windows, CLauncherApp& app) {
    g_bSilent = 1;
    g_bDebug = 0;
    g_nOsKind = OS_OTHER;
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
