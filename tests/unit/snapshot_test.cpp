/*
 * Runs the two process-snapshot routines against a simulated Windows and checks both the list they
 * leave and the calls they made to get it. A test sets up processes or a failure in the
 * simulation, takes the snapshot, then compares the list with what the simulation recorded:
 * library loads, function look-ups, process opens, message boxes and open handles. Success
 * replaces the caller's list, while a failure leaves it as it was. The PSAPI failures stay silent;
 * the Toolhelp ones return false and show a box.
 */
#include <gtest/gtest.h>

#include "param_name.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "launch/procwatch/snapshot.h"
#include "sim/simulated_windows.h"

namespace {

// Keeps the list's order and duplicates, so one comparison checks content, order and count
// together. Entries are dereferenced unchecked and must not be null.
std::vector<std::string> Names(const ProcessList& list) {
    std::vector<std::string> names;
    for (const auto& entry : list) names.push_back(entry->name);
    return names;
}

// Fills in names alone. The tests use it to seed a list with a name that no simulated process has,
// so a kept list can be told from a replaced one.
ProcessList ListOf(const std::vector<std::string>& names) {
    ProcessList list;
    for (const auto& name : names) {
        list.push_back(std::make_unique<ProcessEntry>());
        list.back()->name = name;
    }
    return list;
}

TEST(SnapshotByPsapi, ListsOpenableProcessesInOrderWithTheirIdentifiers) {
    SimulatedWindows windows;
    // A process that cannot be opened is left out of the list, and so is one whose modules cannot
    // be listed, like csrss.exe below.
    windows.AddProcess("System").canOpen = false;
    const std::uint32_t setupPid = windows.AddProcess("setup.exe").pid;
    windows.AddProcess("csrss.exe").modulesListed = false;
    windows.AddProcess("explorer.exe");

    // old.exe must be gone afterwards: the snapshot replaces the list and does not append to it.
    ProcessList list = ListOf({"old.exe"});
    SnapshotByPsapi(windows, list);

    // The launcher itself is always among them.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"launch.exe", "setup.exe", "explorer.exe"}));
    EXPECT_EQ(list[0]->pid, windows.OwnPid());
    EXPECT_EQ(list[1]->pid, setupPid);
    EXPECT_EQ(windows.openHandles(), 0);
    // Every process was asked for with query and memory-read rights, and no handle to be
    // inherited.
    ASSERT_EQ(windows.processOpens.size(), 5u);
    // The five opens are the launcher and the four added processes. System counts although its
    // open fails, and csrss.exe is opened although it never reaches the list.
    for (const auto& open : windows.processOpens) {
        EXPECT_EQ(open.access, platform::kProcessQueryInformation | platform::kProcessVmRead);
        EXPECT_FALSE(open.inherit);
    }
}

// A PSAPI.DLL planted beside the launcher is what a bare name would load; the snapshot loads the
// system's own, by its full path, and keeps it loaded.
TEST(SnapshotByPsapi, LoadsTheLibraryFromTheSystemDirectoryOnlyAndKeepsItLoaded) {
    SimulatedWindows windows;
    const std::string planted = "C:\\pkg\\PSAPI.DLL";
    windows.AddLibrary(planted, {"EnumProcesses", "EnumProcessModules", "GetModuleBaseNameA"});
    const platform::ModuleHandle bare = windows.LoadLibraryA("PSAPI.DLL");
    ASSERT_NE(bare, 0u);
    ASSERT_EQ(windows.libraryFilesLoaded, std::vector<std::string>{"c:\\pkg\\psapi.dll"})
        << "control: a bare name finds the planted library first";
    // Gives back the control's load, so that the count of loaded libraries at the end covers the
    // snapshots alone. The two records are cleared for the same reason.
    windows.FreeLibrary(bare);
    windows.libraryFilesLoaded.clear();
    windows.librariesLoaded.clear();

    windows.AddProcess("a.exe");
    ProcessList list;
    SnapshotByPsapi(windows, list);
    SnapshotByPsapi(windows, list);
    // This record holds the path as the caller passed it; the next one holds the file it resolved
    // to, in lower case. Checking both shows that the full path was asked for and that the
    // system's file answered.
    EXPECT_EQ(windows.librariesLoaded,
              (std::vector<std::string>{windows.PsapiPath(), windows.PsapiPath()}));
    EXPECT_EQ(windows.libraryFilesLoaded,
              std::vector<std::string>(2, "c:\\windows\\system32\\psapi.dll"));
    // Two snapshots load the library twice and free it neither time, so two loads are outstanding
    // although both are of the same file.
    EXPECT_EQ(windows.loadedLibraries(), 2);
}

TEST(SnapshotByPsapi, UnreadableNameIsUnknownNeverTheNameBeforeIt) {
    SimulatedWindows windows;
    // The unreadable names each follow a readable one. A name buffer carried over from the
    // previous process would give launch.exe here and setup.exe for c.exe.
    windows.AddProcess("a.exe").nameReadable = false;
    windows.AddProcess("setup.exe");
    windows.AddProcess("c.exe").nameReadable = false;
    ProcessList list;
    SnapshotByPsapi(windows, list);
    EXPECT_EQ(Names(list),
              (std::vector<std::string>{"launch.exe", "unknown", "setup.exe", "unknown"}));
}

// The identifier buffer starts with room for 1024; around that count, and far beyond it, every
// process is listed, the launcher's own among them.
TEST(SnapshotByPsapi, SeesEveryProcessBeyondTheFirst1024) {
    // With the launcher added, the totals are 1023, 1024, 1025 and 5001. At 1024 the buffer is
    // exactly full, and EnumProcesses does not report whether more identifiers were left out, so a
    // full buffer cannot be taken as complete.
    for (const std::size_t others : {1022u, 1023u, 1024u, 5000u}) {
        SimulatedWindows windows;
        for (std::size_t index = 0; index < others; ++index) {
            windows.AddProcess("p" + std::to_string(index) + ".exe");
        }
        ProcessList list;
        SnapshotByPsapi(windows, list);
        // Stops the test on a wrong count, before back() could be called on an empty list.
        ASSERT_EQ(list.size(), others + 1);
        EXPECT_EQ(list.back()->name, "p" + std::to_string(others - 1) + ".exe");
    }
}

// Once every other process has ended, the launcher is all a snapshot lists.
TEST(SnapshotByPsapi, ALaunchersOwnProcessAloneReplacesThePreviousList) {
    SimulatedWindows windows;
    // The simulated clock starts at 0, so this process has already ended when the snapshot is
    // taken.
    windows.AddProcess("setup.exe").endsAtMs = 0;
    ProcessList list = ListOf({"old.exe"});
    SnapshotByPsapi(windows, list);
    EXPECT_EQ(Names(list), std::vector<std::string>{"launch.exe"});
}

struct PsapiFailure {
    const char* name;
    // Breaks one thing in the simulation before the snapshot runs. The rows pass generic lambdas,
    // which are instantiated for SimulatedWindows when stored here.
    std::function<void(SimulatedWindows&)> script;
    // True once the load is attempted, even if it fails, as in LibraryMissing.
    bool loadsTheLibrary;                  // by its full path in the system directory, and so only
    // Includes the look-up that failed and ends there, since nothing is looked up after a missing
    // function.
    std::vector<std::string> lookedUp;     // the functions asked for, in order
    bool enumerates;                       // EnumProcesses was called
};

class PsapiFailureTest : public ::testing::TestWithParam<PsapiFailure> {};

// A failure before the enumeration keeps the previous list, silently, and tries nothing the
// snapshot must not try: no library by another name or from another folder, no process opened.
TEST_P(PsapiFailureTest, KeepsThePreviousListAndShowsNothing) {
    SimulatedWindows windows;
    windows.AddProcess("setup.exe");
    GetParam().script(windows);
    ProcessList list = ListOf({"previous.exe"});
    SnapshotByPsapi(windows, list);
    EXPECT_EQ(Names(list), std::vector<std::string>{"previous.exe"});
    EXPECT_TRUE(windows.messageBoxes.empty());
    EXPECT_EQ(windows.openHandles(), 0);

    EXPECT_EQ(windows.librariesLoaded,
              GetParam().loadsTheLibrary ? std::vector<std::string>{windows.PsapiPath()}
                                         : std::vector<std::string>{});
    EXPECT_EQ(windows.functionsLookedUp, GetParam().lookedUp);
    // The count must be exactly one where enumeration is expected, so a second try after a failed
    // call would fail the test.
    const auto enumerations = std::count(windows.timeline.begin(), windows.timeline.end(),
                                         SimulatedWindows::Act{0, "EnumProcesses"});
    EXPECT_EQ(enumerations, GetParam().enumerates ? 1 : 0);
    EXPECT_TRUE(windows.processOpens.empty());
}

// The full look-up order. It is expected both when the last function is missing and when all are
// found but the enumeration fails; only the enumerates flag separates those two rows.
const std::vector<std::string> kPsapiLookUps = {"EnumProcessModules", "GetModuleBaseNameA",
                                                "EnumProcesses"};

// Each row breaks one step: finding the system directory, loading the library, one of three
// look-ups, or the enumeration. Its expected trace stops at that step. The overlong directory has
// 303 characters.
INSTANTIATE_TEST_SUITE_P(
    Failures, PsapiFailureTest,
    ::testing::Values(
        PsapiFailure{"LibraryMissing", [](auto& w) { w.RemoveLibrary(w.PsapiPath()); }, true, {},
                     false},
        PsapiFailure{"SystemDirectoryUnknown", [](auto& w) { w.systemDirectoryFails = true; },
                     false, {}, false},
        // A path that does not fit the buffer is never used cut short.
        PsapiFailure{"SystemDirectoryTooLong",
                     [](auto& w) { w.systemDirectory = "C:\\" + std::string(300, 's'); }, false,
                     {}, false},
        PsapiFailure{"NoEnumProcessModules",
                     [](auto& w) { w.RemoveFunction(w.PsapiPath(), "EnumProcessModules"); }, true,
                     {"EnumProcessModules"}, false},
        PsapiFailure{"NoGetModuleBaseName",
                     [](auto& w) { w.RemoveFunction(w.PsapiPath(), "GetModuleBaseNameA"); }, true,
                     {"EnumProcessModules", "GetModuleBaseNameA"}, false},
        PsapiFailure{"NoEnumProcesses",
                     [](auto& w) { w.RemoveFunction(w.PsapiPath(), "EnumProcesses"); }, true,
                     kPsapiLookUps, false},
        PsapiFailure{"EnumProcessesFails", [](auto& w) { w.failEnumProcesses = true; }, true,
                     kPsapiLookUps, true}),
    ParamName());

TEST(SnapshotByToolhelp, ListsEveryProcessInOrder) {
    SimulatedWindows windows;
    windows.AddProcess("System").canOpen = false;
    const std::uint32_t setupPid = windows.AddProcess("Setup.exe").pid;
    windows.AddProcess("noname.exe").nameReadable = false;
    ProcessList list = ListOf({"old.exe"});

    EXPECT_TRUE(SnapshotByToolhelp(windows, list));

    EXPECT_EQ(Names(list),
              (std::vector<std::string>{"launch.exe", "System", "Setup.exe", "noname.exe"}));
    EXPECT_EQ(list[2]->pid, setupPid);
    EXPECT_EQ(windows.snapshotFlags, std::vector<std::uint32_t>{platform::kSnapProcess});
    EXPECT_TRUE(windows.messageBoxes.empty());
    EXPECT_EQ(windows.openHandles(), 0);
}

struct ToolhelpFailure {
    const char* name;
    std::function<void(SimulatedWindows&)> script;
    const char* text;
};

class ToolhelpFailureTest : public ::testing::TestWithParam<ToolhelpFailure> {};

TEST_P(ToolhelpFailureTest, ShowsItsBoxAndKeepsThePreviousList) {
    SimulatedWindows windows;
    windows.AddProcess("setup.exe");
    GetParam().script(windows);
    ProcessList list = ListOf({"previous.exe"});

    EXPECT_FALSE(SnapshotByToolhelp(windows, list));

    // In the FirstProcessFails row the system snapshot already exists when the failure comes, so
    // the old list must not be cleared before the first process has been read.
    EXPECT_EQ(Names(list), std::vector<std::string>{"previous.exe"});
    ASSERT_EQ(windows.messageBoxes.size(), 1u);
    EXPECT_EQ(windows.messageBoxes[0].text, GetParam().text);
    EXPECT_EQ(windows.messageBoxes[0].caption, "Msg");
    // Matters most when Process32First fails: the snapshot handle is open by then and has to be
    // closed on that path too.
    EXPECT_EQ(windows.openHandles(), 0);
    // One snapshot of processes was asked for, and nothing else tried in its place.
    EXPECT_EQ(windows.snapshotFlags, std::vector<std::uint32_t>{platform::kSnapProcess});
    EXPECT_TRUE(windows.librariesLoaded.empty());
    EXPECT_TRUE(windows.processOpens.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ToolhelpFailureTest,
    ::testing::Values(
        ToolhelpFailure{"SnapshotFails", [](auto& w) { w.failToolhelpSnapshot = true; },
                        "CreateToolhelp32Snapshot fail !!"},
        ToolhelpFailure{"FirstProcessFails", [](auto& w) { w.failProcess32First = true; },
                        "Process32First fail !!"}),
    ParamName());

}  // namespace
