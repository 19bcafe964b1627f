#include <gtest/gtest.h>

#include "param_name.h"

#include <string>
#include <vector>

#include "launch/procwatch/wait_for_setup.h"
#include "run_launcher.h"

namespace {

struct NameCase {
    const char* name;
    std::string processName;
    bool blocks;
    std::string upperCased;
    SimulatedWindows::CodePage codePage = SimulatedWindows::CodePage::Western1252;
};

class BlockingTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(BlockingTest, UpperCasesInPlaceAndMatchesSuffixOrInstallerName) {
    SimulatedWindows windows;
    windows.codePage = GetParam().codePage;
    std::string name = GetParam().processName;
    EXPECT_EQ(IsInstallerProcess(windows, name, ".TMP"), GetParam().blocks);
    EXPECT_EQ(name, GetParam().upperCased);
}

INSTANTIATE_TEST_SUITE_P(
    Names, BlockingTest,
    ::testing::Values(
        NameCase{"SetupLower", "setup.exe", true, "SETUP.EXE"},
        NameCase{"SetupMixed", "SeTuP.ExE", true, "SETUP.EXE"},
        NameCase{"TmpLower", "is-1a2b.tmp", true, "IS-1A2B.TMP"},
        NameCase{"TmpMixed", "_ins0432._Mp.tMp", true, "_INS0432._MP.TMP"},
        NameCase{"ExactlyTmp", ".tmp", true, ".TMP"},
        NameCase{"ShortName", "tmp", false, "TMP"},
        NameCase{"EmptyName", "", false, ""},
        NameCase{"TmpNotAtEnd", "a.tmp.exe", false, "A.TMP.EXE"},
        NameCase{"LongerThanSetup", "mysetup.exe", false, "MYSETUP.EXE"},
        NameCase{"SetupPrefix", "setup.exe.bak", false, "SETUP.EXE.BAK"},
        NameCase{"SetupWithoutExe", "setup", false, "SETUP"},
        NameCase{"Unrelated", "explorer.exe", false, "EXPLORER.EXE"},
        NameCase{"Latin1", "\xe9t\xe9.tmp", true, "\xc9T\xc9.TMP"},
        // Full-width "ｓｅｔｕｐ" in 932 upper-cases as whole characters and is no installer;
        // the half-width ".tmp" after a double-byte character still blocks.
        NameCase{"FullWidthIn932", "\x82\x93\x82\x85.exe", false, "\x82\x72\x82\x64.EXE", k932},
        NameCase{"DoubleByteThenTmpIn932", "\x83\x5C\x83\x74\x83\x67.tmp", true,
                 "\x83\x5C\x83\x74\x83\x67.TMP", k932},
        // In 1252 the same bytes are single characters: 0x85 and 0x93 are no letters.
        NameCase{"SameBytesIn1252", "\x82\x93\x82\x85.exe", false, "\x82\x93\x82\x85.EXE"}),
    ParamName());

struct MethodCase {
    OsKind kind;
    const char* method;  // "psapi", "toolhelp" or "none"
};

class MethodTest : public ::testing::TestWithParam<MethodCase> {};

TEST_P(MethodTest, SnapshotMethodFollowsTheKind) {
    SimulatedWindows windows;
    windows.AddProcess("explorer.exe");
    StartFreshProcess();
    g_nOsKind = GetParam().kind;
    ProcessList list;
    WaitForSetup(windows, list, ".TMP");

    const std::string method = GetParam().method;
    EXPECT_EQ(windows.librariesLoaded.size(), method == "psapi" ? 1u : 0u);
    // The launcher and explorer.exe, or nothing where no snapshot is taken.
    EXPECT_EQ(list.size(), method == "none" ? 0u : 2u);
    EXPECT_EQ(windows.sleeps, std::vector<std::uint32_t>{1000});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MethodTest,
    ::testing::Values(MethodCase{OS_OTHER, "none"}, MethodCase{OS_WIN98, "none"},
                      MethodCase{OS_WINME, "none"}, MethodCase{OS_WIN2000, "psapi"},
                      MethodCase{OS_WINXP, "psapi"}, MethodCase{OS_WIN2003, "psapi"},
                      MethodCase{OS_VISTA, "psapi"}, MethodCase{OS_WINXP_X64, "toolhelp"},
                      MethodCase{OS_WIN2003_X64, "toolhelp"}, MethodCase{OS_VISTA_X64, "toolhelp"},
                      MethodCase{1, "none"}, MethodCase{11, "none"}));

class WaitTest : public ::testing::TestWithParam<OsKind> {
protected:
    void SetUp() override {
        StartFreshProcess();
        g_nOsKind = GetParam();
        windows.AddProcess("explorer.exe");
    }
    SimulatedWindows windows;
    ProcessList list;
};

// The installer chain: setup.exe until 2500 ms, a helper ending in .tmp until 4200 ms. The
// pass at 5000 ms is the first to find neither.
TEST_P(WaitTest, EndsInThePassAfterTheLastInstallerProcessIsGone) {
    windows.AddProcess("Setup.exe").endsAtMs = 2500;
    windows.AddProcess("_iu14D2N.tmp").endsAtMs = 4200;
    WaitForSetup(windows, list, ".TMP");
    EXPECT_EQ(windows.nowMs, 5000u);
    EXPECT_EQ(windows.sleeps, std::vector<std::uint32_t>(5, 1000));
    EXPECT_TRUE(windows.messageBoxes.empty());
    EXPECT_EQ(windows.openHandles(), 0);
}

// The debug output names who holds the wait in the passes where that changes, and nothing in
// the passes between.
TEST_P(WaitTest, DebugOutputNamesTheInstallersWhenTheHoldingSetChanges) {
    const std::uint32_t helper = windows.AddProcess("setup-helper.tmp").pid;
    windows.processes.back().endsAtMs = 4500;
    windows.AddProcess("notepad.exe");
    const std::uint32_t setup = windows.AddProcess("Setup.exe").pid;
    windows.processes.back().endsAtMs = 1500;
    WaitForSetup(windows, list, ".TMP");

    const auto pid = [](std::uint32_t id) { return std::to_string(id); };
    EXPECT_EQ(windows.debugOutput,
              (std::vector<std::string>{
                  "launch: pass 1: waiting for SETUP-HELPER.TMP (pid " + pid(helper) +
                      "), SETUP.EXE (pid " + pid(setup) + ")\n",
                  "launch: pass 2: waiting for SETUP-HELPER.TMP (pid " + pid(helper) + ")\n",
                  "launch: pass 5: no installer process left, the wait took 5 passes\n"}));
}

// The line a packager reads to see what holds a hung deployment names the processes that hold
// it now. Each pass below keeps the number of holders and changes who they are: the second of
// two is replaced by a process of the same name under a new identifier, then by another kind.
TEST_P(WaitTest, DebugOutputNamesEveryChangeOfHoldersAtTheSameCount) {
    const std::uint32_t helper = windows.AddProcess("helper.tmp").pid;
    windows.processes.back().endsAtMs = 3500;
    const std::uint32_t first = windows.AddProcess("setup.exe").pid;
    windows.processes.back().endsAtMs = 1500;
    std::uint32_t second = 0;
    std::uint32_t third = 0;
    // Each starts after one pass's snapshot and ends before the next but one.
    windows.onSleep = [&](SimulatedWindows& w) {
        if (w.nowMs == 2000) {
            second = w.AddProcess("setup.exe").pid;
            w.processes.back().endsAtMs = 2500;
        } else if (w.nowMs == 3000) {
            third = w.AddProcess("next.tmp").pid;
            w.processes.back().endsAtMs = 3500;
        }
    };
    WaitForSetup(windows, list, ".TMP");

    const auto waiting = [&](std::uint32_t pass, std::uint32_t pid, const char* name) {
        return "launch: pass " + std::to_string(pass) + ": waiting for HELPER.TMP (pid " +
               std::to_string(helper) + "), " + name + " (pid " + std::to_string(pid) + ")\n";
    };
    EXPECT_EQ(windows.debugOutput,
              (std::vector<std::string>{
                  waiting(1, first, "SETUP.EXE"), waiting(2, second, "SETUP.EXE"),
                  waiting(3, third, "NEXT.TMP"),
                  "launch: pass 4: no installer process left, the wait took 4 passes\n"}));
}

TEST_P(WaitTest, DebugShowsFinishOnceWhenTheWaitEnds) {
    g_bDebug = 1;
    windows.AddProcess("setup.exe").endsAtMs = 1500;
    WaitForSetup(windows, list, ".TMP");
    ASSERT_EQ(windows.messageBoxes.size(), 1u);
    EXPECT_EQ(windows.messageBoxes[0].text, "finish");
    EXPECT_EQ(windows.messageBoxes[0].caption, "msg");
    EXPECT_EQ(windows.messageBoxes[0].atMs, 2000u);
}

// Thousands of passes rebuild the list each time; the leak checker of the sanitizer build sees
// any entry or handle that is not released.
TEST_P(WaitTest, ManyPassesLeakNothing) {
    for (int index = 0; index < 50; ++index) windows.AddProcess("p" + std::to_string(index));
    windows.AddProcess("SETUP.EXE").endsAtMs = 3000 * 1000;
    WaitForSetup(windows, list, ".TMP");
    EXPECT_EQ(windows.sleeps.size(), 3000u);
    EXPECT_EQ(windows.openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothMethods, WaitTest, ::testing::Values(OS_WINXP, OS_VISTA_X64));

TEST(WaitForSetup, AFailedSnapshotKeepsWaitingOnThePreviousList) {
    SimulatedWindows windows;
    StartFreshProcess();
    g_nOsKind = OS_WINXP;
    windows.AddProcess("setup.exe").endsAtMs = 1500;
    // From the second pass on the enumeration fails: the list of the first pass stays, and its
    // setup.exe holds the wait until the enumeration works again.
    windows.onSleep = [](SimulatedWindows& w) {
        w.failEnumProcesses = w.nowMs >= 2000 && w.nowMs < 4000;
    };
    ProcessList list;
    WaitForSetup(windows, list, ".TMP");
    EXPECT_EQ(windows.nowMs, 4000u);
}

}  // namespace
