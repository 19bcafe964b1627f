#include <gtest/gtest.h>

#include "param_name.h"

#include <functional>
#include <string>
#include <vector>

#include "procwatch/snapshot.h"
#include "sim/simulated_windows.h"

namespace {

std::vector<std::string> Names(const ProcessList& list) {
    std::vector<std::string> names;
    for (const auto& entry : list) names.push_back(entry->name);
    return names;
}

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
    windows.AddProcess("System").canOpen = false;
    const std::uint32_t setupPid = windows.AddProcess("setup.exe").pid;
    windows.AddProcess("csrss.exe").modulesListed = false;
    windows.AddProcess("explorer.exe");

    ProcessList list = ListOf({"old.exe"});
    SnapshotByPsapi(windows, list);

    EXPECT_EQ(Names(list), (std::vector<std::string>{"setup.exe", "explorer.exe"}));
    EXPECT_EQ(list[0]->pid, setupPid);
    EXPECT_EQ(windows.openHandles(), 0);
    // Every process was asked for with query and memory-read rights, and no handle to be
    // inherited.
    ASSERT_EQ(windows.processOpens.size(), 4u);
    for (const auto& open : windows.processOpens) {
        EXPECT_EQ(open.access, platform::kProcessQueryInformation | platform::kProcessVmRead);
        EXPECT_FALSE(open.inherit);
    }
}

TEST(SnapshotByPsapi, LoadsTheLibraryFromTheSystemDirectoryOnlyAndKeepsItLoaded) {
    SimulatedWindows windows;
    windows.AddLibrary("PSAPI.DLL", {"EnumProcesses", "EnumProcessModules", "GetModuleBaseNameA"});
    windows.AddProcess("a.exe");
    ProcessList list;
    SnapshotByPsapi(windows, list);
    SnapshotByPsapi(windows, list);
    EXPECT_EQ(windows.librariesLoaded,
              (std::vector<std::string>{windows.PsapiPath(), windows.PsapiPath()}));
    EXPECT_EQ(windows.loadedLibraries(), 2);
}

TEST(SnapshotByPsapi, UnreadableNameIsUnknownNeverTheNameBeforeIt) {
    SimulatedWindows windows;
    windows.AddProcess("a.exe").nameReadable = false;
    windows.AddProcess("setup.exe");
    windows.AddProcess("c.exe").nameReadable = false;
    ProcessList list;
    SnapshotByPsapi(windows, list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"unknown", "setup.exe", "unknown"}));
}

TEST(SnapshotByPsapi, SeesEveryProcessBeyondTheFirst1024) {
    for (const std::size_t count : {1023u, 1024u, 1025u, 5000u}) {
        SimulatedWindows windows;
        for (std::size_t index = 0; index < count; ++index) {
            windows.AddProcess("p" + std::to_string(index) + ".exe");
        }
        ProcessList list;
        SnapshotByPsapi(windows, list);
        ASSERT_EQ(list.size(), count);
        EXPECT_EQ(list.back()->name, "p" + std::to_string(count - 1) + ".exe");
    }
}

TEST(SnapshotByPsapi, NoIdentifiersLeaveTheListEmpty) {
    SimulatedWindows windows;
    ProcessList list = ListOf({"old.exe"});
    SnapshotByPsapi(windows, list);
    EXPECT_TRUE(list.empty());
}

struct PsapiFailure {
    const char* name;
    std::function<void(SimulatedWindows&)> script;
};

class PsapiFailureTest : public ::testing::TestWithParam<PsapiFailure> {};

// A failure before the enumeration keeps the previous list, silently.
TEST_P(PsapiFailureTest, KeepsThePreviousListAndShowsNothing) {
    SimulatedWindows windows;
    windows.AddProcess("setup.exe");
    GetParam().script(windows);
    ProcessList list = ListOf({"previous.exe"});
    SnapshotByPsapi(windows, list);
    EXPECT_EQ(Names(list), std::vector<std::string>{"previous.exe"});
    EXPECT_TRUE(windows.messageBoxes.empty());
    EXPECT_EQ(windows.openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PsapiFailureTest,
    ::testing::Values(
        PsapiFailure{"LibraryMissing", [](auto& w) { w.RemoveLibrary(w.PsapiPath()); }},
        PsapiFailure{"SystemDirectoryUnknown", [](auto& w) { w.systemDirectoryFails = true; }},
        PsapiFailure{"NoEnumProcessModules",
                     [](auto& w) { w.RemoveFunction(w.PsapiPath(), "EnumProcessModules"); }},
        PsapiFailure{"NoGetModuleBaseName",
                     [](auto& w) { w.RemoveFunction(w.PsapiPath(), "GetModuleBaseNameA"); }},
        PsapiFailure{"NoEnumProcesses",
                     [](auto& w) { w.RemoveFunction(w.PsapiPath(), "EnumProcesses"); }},
        PsapiFailure{"EnumProcessesFails", [](auto& w) { w.failEnumProcesses = true; }}),
    ParamName());

TEST(SnapshotByToolhelp, ListsEveryProcessInOrder) {
    SimulatedWindows windows;
    windows.AddProcess("System").canOpen = false;
    const std::uint32_t setupPid = windows.AddProcess("Setup.exe").pid;
    windows.AddProcess("noname.exe").nameReadable = false;
    ProcessList list = ListOf({"old.exe"});

    EXPECT_TRUE(SnapshotByToolhelp(windows, list));

    EXPECT_EQ(Names(list), (std::vector<std::string>{"System", "Setup.exe", "noname.exe"}));
    EXPECT_EQ(list[1]->pid, setupPid);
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

    EXPECT_EQ(Names(list), std::vector<std::string>{"previous.exe"});
    ASSERT_EQ(windows.messageBoxes.size(), 1u);
    EXPECT_EQ(windows.messageBoxes[0].text, GetParam().text);
    EXPECT_EQ(windows.messageBoxes[0].caption, "Msg");
    EXPECT_EQ(windows.openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ToolhelpFailureTest,
    ::testing::Values(
        ToolhelpFailure{"SnapshotFails", [](auto& w) { w.failToolhelpSnapshot = true; },
                        "CreateToolhelp32Snapshot fail !!"},
        ToolhelpFailure{"FirstProcessFails", [](auto& w) { w.failProcess32First = true; },
                        "Process32First fail !!"},
        ToolhelpFailure{"NoProcessAtAll", [](auto& w) { w.processes.clear(); },
                        "Process32First fail !!"}),
    ParamName());

}  // namespace
