#include "launch/app/launcher_app.h"

#include "launch/app/switches.h"
#include "launch/diag/debug_line.h"
#include "launch/framework/ansi_string.h"
#include "launch/marker/finish_mark.h"
#include "launch/os/os_kind.h"
#include "launch/procwatch/wait_for_setup.h"

namespace {

constexpr std::uint32_t kModuleNameBufferSize = 512;
constexpr char kSetupFileName[] = "Setup.exe";
constexpr char kRunCaption[] = "Run";
constexpr char kInstallerSuffix[] = ".TMP";
constexpr std::uint32_t kFinalPauseMs = 2000;
// WinExec answers above this value when the program started, with an error code otherwise.
constexpr std::uint32_t kWinExecStarted = 31;

bool LaunchesOn(OsKind kind) {
    return kind == OS_WIN2000 || kind == OS_WINXP || kind == OS_VISTA || kind == OS_VISTA_X64;
}

}  // namespace

std::string ProgramDirectory(platform::WindowsApi& windows) {
    char buffer[kModuleNameBufferSize] = {};
    windows.GetModuleFileNameA(buffer, sizeof buffer);
    // Older Windows leave a path that fills the buffer without its terminating zero.
    buffer[sizeof buffer - 1] = '\0';
    std::string directory = buffer;

    // Searched character by character, so that the trail byte of a double-byte character is
    // never taken for the last backslash. The scan goes from the start: a path cut short in the
    // middle of a double-byte character cannot make it pair the wrong bytes.
    const int backslash = framework::FindLastAnsi(windows, directory, '\\');
    if (backslash >= 0) directory.resize(static_cast<std::size_t>(backslash) + 1);
    return directory;
}

std::string SetupCommandLine(const std::string& appDir, bool silent) {
    std::string commandLine = "\"" + appDir + kSetupFileName + "\"";
    // The installer's own silent switches send its log to the marker file.
    if (silent) commandLine += std::string(" -s -f2\"") + kFinishMarkPath + "\"";
    return commandLine;
}

int CLauncherApp::InitInstance() {
    platform::WindowsApi& windows = Windows();
    m_strAppDir = ProgramDirectory(windows);
    windows.SetCurrentDirectoryA(m_strAppDir.c_str());

    const std::string tail = CommandLineTailText();
    EvaluateSwitches(windows, tail);
    DetectOsKind(windows);

    if (LaunchesOn(g_nOsKind)) {
        diag::DebugLine(windows) << "kind " << g_nOsKind
                                 << " starts the installer and waits for it by "
                                 << WaitMethodName(WaitMethodFor(g_nOsKind));
        const std::string commandLine = SetupCommandLine(m_strAppDir, g_bSilent != 0);
        if (g_bDebug) windows.MessageBoxA(commandLine.c_str(), kRunCaption);
        diag::DebugLine(windows) << "starting " << commandLine;
        const std::uint32_t started = windows.WinExec(commandLine.c_str(), platform::kShowHidden);
        diag::DebugLine(windows) << "WinExec returned " << started
                                 << (started > kWinExecStarted ? ": the installer started"
                                                               : ": the installer did not start");
        WaitForSetup(windows, m_processList, kInstallerSuffix);
    } else {
        diag::DebugLine(windows) << "kind " << g_nOsKind
                                 << " starts no installer: only the pause and the marker follow";
    }

    windows.Sleep(kFinalPauseMs);
    WriteFinishMark(windows);
    return 0;  // FALSE: no message loop follows
}
