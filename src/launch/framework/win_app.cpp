#include "launch/framework/win_app.h"

#include "launch/framework/command_line.h"

namespace framework {

int RunApplication(CWinApp& application, platform::WindowsApi& windows) {
    // The mode can only be read by setting it, so read and restore it, then add to it. Both calls
    // exist on every Windows; the direct query does not.
    const std::uint32_t previous = windows.SetErrorMode(0);
    windows.SetErrorMode(previous | platform::kSemFailCriticalErrors |
                         platform::kSemNoOpenFileErrorBox);

    application.windows_ = &windows;
    application.commandLineTail_ = CommandLineTail(windows, windows.GetCommandLineA());
    application.InitInstance();
    return 0;
}

}  // namespace framework
