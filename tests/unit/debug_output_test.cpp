// The debug output of whole runs: what a packager reads in a debug-output viewer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "param_name.h"
#include "run_launcher.h"

namespace {

// The "-s" between the installer's path and the log argument is the tail of the command line that
// the test gives the launcher.
const char kStart[] = "starting \"C:\\pkg\\Setup.exe\" -s -f2\"c:\\csb.log\"";
const char kProcessStatus[] = "the process-status library";
const char kToolhelp[] = "the tool-help snapshot";
const char kMarkerWritten[] = "marker written: 10 bytes at the start of c:\\csb.log";

// One Windows version with the lines a run on it must print. The kind is compared as the number in
// the second line, so renumbering OsKind breaks these rows.
struct RunCase {
    const char* name;
    WindowsVersion version;
    const char* versionLine;
    OsKind kind;
    const char* waitMethod;  // how the wait watches the processes; nullptr when nothing starts
};

// Lets the expected lines be written bare: each printed line carries the program's prefix and its
// own line end.
std::vector<std::string> WithPrefix(const std::vector<std::string>& lines) {
    std::vector<std::string> prefixed;
    for (const std::string& line : lines) prefixed.push_back("launch: " + line + "\n");
    return prefixed;
}

class DebugOutputRun : public ::testing::TestWithParam<RunCase> {};

// Whether the installer could start is told, and the run goes on the same way.
TEST_P(DebugOutputRun, TellsVersionKindPlanLaunchWaitAndMarker) {
    // Kinds that start nothing go through both rounds too and must print the same lines in each.
    for (const bool installerStarts : {false, true}) {
        SCOPED_TRACE(installerStarts ? "installer starts" : "no installer");
        SimulatedWindows windows;
        ScriptVersion(windows, GetParam().version);
        // Without a lifetime the simulated start fails, which the run reports as WinExec returning
        // 2.
        if (installerStarts) windows.launchedLifetimeMs = 500;
        windows.commandLine = "\"C:\\pkg\\launch.exe\" -s";

        EXPECT_EQ(RunLauncher(windows), 0);

        const std::string kind = "kind " + std::to_string(GetParam().kind);
        std::vector<std::string> expected = {GetParam().versionLine};
        if (GetParam().waitMethod == nullptr) {
            expected.push_back(kind + " starts no installer: only the pause and the marker follow");
        } else {
            // The wait method is announced before the start is tried, so this line is expected
            // even when WinExec then fails.
            expected.push_back(kind + " starts the installer and waits for it by " +
                               GetParam().waitMethod);
            expected.push_back(kStart);
            // WinExec reports success by a value above 31, so 33 is a start and 2 is an error
            // code.
            expected.push_back(installerStarts ? "WinExec returned 33: the installer started"
                                               : "WinExec returned 2: the installer did not start");
            // Both rounds end the wait in the first pass: an installer that lives 500 ms is gone
            // by then, just like one that never started.
            expected.push_back("pass 1: no installer process left, the wait took 1 pass");
        }
        // The marker line closes the output on every kind, whether or not an installer was
        // started.
        expected.push_back(kMarkerWritten);
        // The whole list is compared, so an extra, missing or reordered line fails the test.
        EXPECT_EQ(windows.debugOutput, WithPrefix(expected));
    }
}

// Version 5.2 alone does not settle the kind: product type 3 without WOW64 gives 6, type 1 with
// WOW64 gives 7, and type 3 with WOW64 gives 8. For 6.0, WOW64 parts kind 9 from kind 10, and with
// it the wait method. The version line mentions WOW64 just for these two versions. Windows 7 falls
// to kind 0, which starts no installer.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DebugOutputRun,
    ::testing::Values(
        RunCase{"Win98", {"98", {4, 10, 1}, false},
                "Windows 4.10, product type 1: kind 2 (Windows 98)",
                2, nullptr},
        RunCase{"WinMe", {"Me", {4, 90, 1}, false},
                "Windows 4.90, product type 1: kind 3 (Windows Me)",
                3, nullptr},
        RunCase{"Win2000", {"2000", {5, 0, 1}, false},
                "Windows 5.0, product type 1: kind 4 (Windows 2000)",
                4, kProcessStatus},
        RunCase{"WinXP", {"XP", {5, 1, 1}, false},
                "Windows 5.1, product type 1: kind 5 (Windows XP)",
                5, kProcessStatus},
        RunCase{"Server2003", {"2003", {5, 2, 3}, false},
                "Windows 5.2, product type 3, no WOW64: kind 6 (Windows Server 2003)",
                6, nullptr},
        RunCase{"WinXPx64", {"XP x64", {5, 2, 1}, true},
                "Windows 5.2, product type 1, WOW64: kind 7 (64-bit Windows XP)",
                7, nullptr},
        RunCase{"Server2003x64", {"2003 x64", {5, 2, 3}, true},
                "Windows 5.2, product type 3, WOW64: kind 8 (64-bit Windows Server 2003)",
                8, nullptr},
        RunCase{"Vista", {"Vista", {6, 0, 1}, false},
                "Windows 6.0, product type 1, no WOW64: kind 9 (Windows Vista)",
                9, kProcessStatus},
        RunCase{"VistaX64", {"Vista x64", {6, 0, 1}, true},
                "Windows 6.0, product type 1, WOW64: kind 10 (64-bit Windows Vista)",
                10, kToolhelp},
        RunCase{"Win7", {"7", {6, 1, 1}, false},
                "Windows 6.1, product type 1: kind 0 (other Windows)",
                0, nullptr}),
    ParamName());

TEST(DebugOutput, AFailedVersionQueryIsToldAsSuch) {
    SimulatedWindows windows;
    windows.versionQueryFails = true;
    RunLauncher(windows);
    // Stops the test here if nothing was printed, since reading the first line of an empty list
    // would be undefined.
    ASSERT_FALSE(windows.debugOutput.empty());
    EXPECT_EQ(windows.debugOutput[0], "launch: the version query failed: kind 0 (other Windows)\n");
}

}  // namespace
