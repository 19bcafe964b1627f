#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_launcher.h"

namespace {

const char kInstaller[] = "\"C:\\pkg\\Setup.exe\"";
const char kSilentSuffix[] = " -s -f2\"c:\\csb.log\"";

const std::vector<WindowsVersion> kVersions = {
    {"98", {4, 10, 1}, false},        {"Me", {4, 90, 1}, false},
    {"2000", {5, 0, 1}, false},       {"XP", {5, 1, 1}, false},
    {"2003", {5, 2, 3}, false},       {"XP x64", {5, 2, 1}, true},
    {"2003 x64", {5, 2, 3}, true},    {"Vista", {6, 0, 1}, false},
    {"Vista x64", {6, 0, 1}, true},   {"2008", {6, 0, 3}, false},
    {"7", {6, 1, 1}, false},          {"NT 4", {4, 0, 1}, false},
};

bool Launches(const WindowsVersion& version) {
    const std::string name = version.name;
    return name == "2000" || name == "XP" || name == "Vista" || name == "Vista x64";
}

using Act = SimulatedWindows::Act;
using Timeline = std::vector<Act>;

// The end of every run: the final pause, then the marker, opened and written once, as the run's
// last act.
Timeline EndingAt(std::uint64_t pauseFromMs) {
    const std::uint64_t markerAtMs = pauseFromMs + 2000;
    return {{pauseFromMs, "Sleep 2000"},
            {markerAtMs, "CreateFileA c:\\csb.log"},
            {markerAtMs, "WriteFile 10 bytes"}};
}

Timeline Then(Timeline first, const Timeline& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(LauncherRun, LaunchesOnlyOnTheKindsThatLaunchAndAlwaysWritesTheMarker) {
    for (const WindowsVersion& version : kVersions) {
        SCOPED_TRACE(version.name);
        SimulatedWindows windows;
        ScriptVersion(windows, version);
        windows.AddProcess("explorer.exe");
        windows.commandLine = "\"C:\\pkg\\launch.exe\" -s";

        EXPECT_EQ(RunLauncher(windows), 0);

        if (Launches(version)) {
            ASSERT_EQ(windows.launches.size(), 1u);
            EXPECT_EQ(windows.launches[0].commandLine, std::string(kInstaller) + kSilentSuffix);
            EXPECT_EQ(windows.launches[0].show, platform::kShowHidden);
            // The start, one wait pass a second later, then the final pause and the marker.
            const char* snapshot = std::string(version.name) == "Vista x64"
                                       ? "CreateToolhelp32Snapshot"
                                       : "EnumProcesses";
            EXPECT_EQ(windows.timeline,
                      Then({{0, "WinExec " + windows.launches[0].commandLine},
                            {0, "Sleep 1000"},
                            {1000, snapshot}},
                           EndingAt(1000)));
        } else {
            EXPECT_TRUE(windows.launches.empty());
            EXPECT_EQ(windows.timeline, EndingAt(0));
        }
        EXPECT_EQ(windows.FileAt("c:\\csb.log").bytes, kMarker);
        EXPECT_TRUE(windows.messageBoxes.empty());
        EXPECT_EQ(windows.openHandles(), 0);
    }
}

// The installer hands over to a helper ending in .tmp and ends; the marker waits for the helper:
// a pass every second until the first that finds neither, then the pause, then the marker.
TEST(LauncherRun, WaitsForTheWholeInstallerChain) {
    SimulatedWindows windows;
    windows.launchedLifetimeMs = 500;
    windows.AddProcess("_ins0432._mp.tmp").endsAtMs = 3500;
    RunLauncher(windows);
    Timeline expected = {{0, "WinExec \"C:\\pkg\\Setup.exe\""}};
    for (std::uint64_t pass = 1; pass <= 4; ++pass) {
        expected.push_back({(pass - 1) * 1000, "Sleep 1000"});
        expected.push_back({pass * 1000, "EnumProcesses"});
    }
    EXPECT_EQ(windows.timeline, Then(expected, EndingAt(4000)));
    EXPECT_EQ(windows.FileAt("c:\\csb.log").bytes, kMarker);
}

TEST(LauncherRun, WithoutSilentSwitchTheInstallerGetsOnlyItsPath) {
    SimulatedWindows windows;
    windows.commandLine = "\"C:\\pkg\\launch.exe\"";
    RunLauncher(windows);
    ASSERT_EQ(windows.launches.size(), 1u);
    EXPECT_EQ(windows.launches[0].commandLine, kInstaller);
}

TEST(LauncherRun, DebugShowsTheCommandLineBeforeTheLaunchAndTheEndOfTheWait) {
    SimulatedWindows windows;
    windows.commandLine = "launch.exe -S -DBG";
    CLauncherApp app;
    RunLauncher(windows, app);

    const std::string line = std::string(kInstaller) + kSilentSuffix;
    // "Run" holds the start; "finish" comes with the end of the wait, before the pause.
    EXPECT_EQ(windows.timeline, Then({{0, "MessageBoxA Run: " + line},
                                      {0, "WinExec " + line},
                                      {0, "Sleep 1000"},
                                      {1000, "EnumProcesses"},
                                      {1000, "MessageBoxA msg: finish"}},
                                     EndingAt(1000)));
}

// The installer inherits the launcher's folder as its current directory.
TEST(LauncherRun, StartsTheInstallerInItsOwnFolderWithTheErrorModeSet) {
    for (const std::string module : {"C:\\launch.exe", "D:\\pkg\\drv\\launch.exe"}) {
        SCOPED_TRACE(module);
        SimulatedWindows windows;
        windows.modulePath = module;
        CLauncherApp app;
        RunLauncher(windows, app);

        const std::string folder = module.substr(0, module.rfind('\\') + 1);
        EXPECT_EQ(app.m_strAppDir, folder);
        ASSERT_EQ(windows.launches.size(), 1u);
        EXPECT_EQ(windows.launches[0].commandLine, "\"" + folder + "Setup.exe\"");
        EXPECT_EQ(windows.launches[0].currentDirectory, folder);
        ASSERT_FALSE(windows.errorModes.empty());
        EXPECT_EQ(windows.errorModes.back() & 0x8001u, 0x8001u);
    }
}

// A folder that cannot be made the current directory leaves it as it was; the installer is
// still started by its full path, and the run goes on.
TEST(LauncherRun, AFolderThatCannotBeEnteredStillStartsTheInstallerByItsPath) {
    SimulatedWindows windows;
    windows.currentDirectoryRefused = true;
    EXPECT_EQ(RunLauncher(windows), 0);
    ASSERT_EQ(windows.launches.size(), 1u);
    EXPECT_EQ(windows.launches[0].commandLine, kInstaller);
    EXPECT_EQ(windows.launches[0].currentDirectory, "C:\\WINDOWS\\system32");
    EXPECT_EQ(windows.FileAt("c:\\csb.log").bytes, kMarker);
}

TEST(LauncherRun, ErrorModeIsAddedToNotReplaced) {
    SimulatedWindows windows;
    windows.errorModes.push_back(0x0004);  // SEM_NOGPFAULTERRORBOX set by whoever started us
    RunLauncher(windows);
    EXPECT_EQ(windows.errorModes.back(), 0x8005u);
}

// The switches are looked for after the program's name: a quoted path counts for nothing, while
// the part of an unquoted path after its first space is taken for arguments.
TEST(LauncherRun, SwitchesCountOnlyAfterTheProgramsName) {
    struct Case {
        std::string folder;
        bool quoted;
        const char* suffix;  // what the installer gets after its quoted path
        std::size_t boxes;
    };
    const Case cases[] = {
        {"C:\\my-setup -dbg\\", true, "", 0},
        {"C:\\my-setup -dbg\\", false, "", 2},
        {"C:\\My -setup\\", false, kSilentSuffix, 0},
    };
    for (const Case& c : cases) {
        SimulatedWindows windows;
        windows.modulePath = c.folder + "launch.exe";
        windows.commandLine = c.quoted ? "\"" + windows.modulePath + "\"" : windows.modulePath;
        SCOPED_TRACE(windows.commandLine);
        RunLauncher(windows);
        ASSERT_EQ(windows.launches.size(), 1u);
        EXPECT_EQ(windows.launches[0].commandLine, "\"" + c.folder + "Setup.exe\"" + c.suffix);
        EXPECT_EQ(windows.messageBoxes.size(), c.boxes);
    }
}

TEST(LauncherRun, HostileCommandLinesEndNormally) {
    const std::vector<std::string> lines = {
        "", " ", "\"", "\"\"", "\"launch.exe", std::string(100000, '"'),
        std::string(100000, ' '), "x\x01\x02\x03\x7f\xff", "\x81\x81\x81", "\"\x81\"-s",
        "launch.exe " + std::string(70000, '-') + "dbg"};
    for (const auto codePage :
         {SimulatedWindows::CodePage::Western1252, SimulatedWindows::CodePage::Japanese932}) {
        for (const std::string& line : lines) {
            SimulatedWindows windows;
            windows.codePage = codePage;
            windows.commandLine = line;
            EXPECT_EQ(RunLauncher(windows), 0);
            EXPECT_EQ(windows.FileAt("c:\\csb.log").bytes, kMarker);
        }
    }
}

}  // namespace
