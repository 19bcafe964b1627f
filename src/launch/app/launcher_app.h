#pragma once

#include <string>

#include "launch/framework/win_app.h"
#include "platform/windows_api.h"
#include "launch/procwatch/process_list.h"

// The directory of the running program, ending in a backslash. A path without any backslash
// (the module-name query failed) is returned as it is.
std::string ProgramDirectory(platform::WindowsApi& windows);

// The installer command line: its full path in double quotes and, in silent mode, the silent
// switches that send its own log to the marker file.
std::string SetupCommandLine(const std::string& appDir, bool silent);

// The launcher: its whole job runs in InitInstance, which always returns FALSE.
class CLauncherApp : public framework::CWinApp {
public:
    int InitInstance() override;

    std::string m_strAppDir;
    ProcessList m_processList;
};
