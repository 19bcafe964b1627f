// launchcheck's judging of a self-test run: what the launcher must have done on a Windows, item
// by item, and the table of what each Windows requires, held against the launcher's own.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "check/selftest/judge.h"
#include "check_machine.h"
#include "param_name.h"
#include "launch/procwatch/wait_for_setup.h"
#include "run_launcher.h"

namespace {

using check::Item;
using check::RunRecord;

const char kFolder[] = "C:\\Temp\\launchcheck-12\\";
const std::string kLog(40, 'L');

// A run on XP as the launcher must make it: the installer hands over to its helper, which ends
// 4.1 s after the start; the next pass (5 s) finds nothing and the marker follows 2 s later.
RunRecord GoodRunOnXp() {
    RunRecord run;
    run.machine = kXp;
    run.folder = kFolder;
    run.trace = {{0.05, "Windows 5.1, product type 1: kind 5 (Windows XP)"},
                 {0.05, "kind 5 starts the installer and waits for it by the process-status library"},
                 {0.06, "starting " + check::ExpectedCommandLine(kFolder)},
                 {0.10, "WinExec returned 33: the installer started"},
                 {1.10, "pass 1: waiting for SETUP-HELPER.TMP (pid 208)"},
                 {5.10, "pass 5: no installer process left, the wait took 5 passes"},
                 {7.11, "marker written: 10 bytes at the start of c:\\csb.log"}};
    run.exitCode = 0;
    run.starts = {{check::ExpectedCommandLine(kFolder), "C:\\Temp\\launchcheck-12", "0", 200},
                  {"\"C:\\Temp\\launchcheck-12\\setup-helper.tmp\" --sleep 4000 --done",
                   "C:\\Temp\\launchcheck-12", "none", 208}};
    run.helperEndedS = 4.15;
    run.markerWrittenS = 7.11;
    run.launcherEndedS = 7.12;
    run.logBefore = kLog;
    run.logAfter = std::string("finish !!\0", 10) + kLog.substr(10);
    return run;
}

RunRecord GoodRunOnWindows7() {
    RunRecord run;
    run.machine = kWindows7;
    run.folder = kFolder;
    run.trace = {{0.04, "Windows 6.1, product type 1: kind 0 (other Windows)"},
                 {0.04, "kind 0 starts no installer: only the pause and the marker follow"},
                 {2.05, "marker written: 10 bytes at the start of c:\\csb.log"}};
    run.exitCode = 0;
    run.markerWrittenS = 2.05;
    run.launcherEndedS = 2.06;
    run.logBefore = kLog;
    run.logAfter = std::string("finish !!\0", 10) + kLog.substr(10);
    return run;
}

struct JudgeCase {
    const char* name;
    RunRecord (*good)();
    std::function<void(RunRecord&)> fault;  // what the launcher did wrong; nothing for a good run
    std::vector<std::string> failing;       // the items that must fail, and only they
    std::string evidence;                   // a piece of the first failing item's evidence
};

class JudgeTest : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeTest, FailsOnTheRightItemsWithTheirEvidence) {
    RunRecord run = GetParam().good();
    if (GetParam().fault) GetParam().fault(run);
    const std::vector<Item> items = check::Judge(run);

    std::vector<std::string> failing;
    std::string evidence;
    for (const Item& item : items) {
        if (item.passed) continue;
        if (failing.empty()) evidence = item.evidence;
        failing.push_back(item.name);
    }
    EXPECT_EQ(failing, GetParam().failing);
    EXPECT_NE(evidence.find(GetParam().evidence), std::string::npos) << evidence;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, JudgeTest,
    ::testing::Values(
        JudgeCase{"GoodOnXp", GoodRunOnXp, nullptr, {}, ""},
        JudgeCase{"GoodOnWindows7", GoodRunOnWindows7, nullptr, {}, ""},
        // Starting a program can take seconds of its own: the pause counts from the launcher's
        // first act.
        JudgeCase{"SlowStartWhereNothingStarts", GoodRunOnWindows7,
                  [](RunRecord& r) {
                      r.trace[0].seconds = r.trace[1].seconds = 3.0;
                      r.trace[2].seconds = r.markerWrittenS.emplace(5.01);
                      r.launcherEndedS = 5.02;
                  },
                  {}, ""},
        JudgeCase{"MarkerTooSoonWhereNothingStarts", GoodRunOnWindows7,
                  [](RunRecord& r) { r.markerWrittenS = 1.04; }, {"marker time"},
                  "1.00 s after the launcher told its version"},
        // The bounds where nothing starts: no pass of room above, a tick of each clock below.
        JudgeCase{"MarkerASecondLateWhereNothingStarts", GoodRunOnWindows7,
                  [](RunRecord& r) { r.markerWrittenS = 3.04; }, {"marker time"},
                  "3.00 s after the launcher told its version (must be 1.97 s to 2.50 s)"},
        JudgeCase{"MarkerHalfASecondEarlyWhereNothingStarts", GoodRunOnWindows7,
                  [](RunRecord& r) { r.markerWrittenS = 1.54; }, {"marker time"},
                  "1.50 s after the launcher told its version"},
        JudgeCase{"MarkerATickEarlyOnTheOtherClock", GoodRunOnWindows7,
                  [](RunRecord& r) { r.markerWrittenS = 2.04 - 0.02; }, {}, ""},
        JudgeCase{"MarkerPastAPassAndItsRoom", GoodRunOnXp,
                  [](RunRecord& r) { r.markerWrittenS = 4.15 + 3.55; }, {"marker time"},
                  "3.55 s after the helper ended (must be 1.98 s to 3.50 s)"},
        JudgeCase{"NoMarkerWritten", GoodRunOnXp,
                  [](RunRecord& r) {
                      r.markerWrittenS.reset();
                      r.logAfter = r.logBefore;
                  },
                  {"marker time", "marker bytes"}, "no marker: the run did not write c:\\csb.log"},
        JudgeCase{"NoVersionToldWhereNothingStarts", GoodRunOnWindows7,
                  [](RunRecord& r) { r.trace.erase(r.trace.begin()); }, {"version", "marker time"},
                  "the launcher told no version; this check reads"},
        JudgeCase{"EndedByTheCheck", GoodRunOnXp,
                  [](RunRecord& r) {
                      r.exitCode.reset();
                      r.endedByCheckS = 120.0;
                  },
                  {"exit code"}, "had not ended 120.00 s after its start, and the self-test ended it"},
        JudgeCase{"InstallerShown", GoodRunOnXp, [](RunRecord& r) { r.starts[0].showWindow = "1"; },
                  {"hidden"}, "asked to show its window as 1"},
        // Started without a window state, an installer shows its window as it pleases.
        JudgeCase{"NoWindowStateGiven", GoodRunOnXp,
                  [](RunRecord& r) { r.starts[0].showWindow = "none"; }, {"hidden"},
                  "asked to show its window as none"},
        // No wait: the marker two seconds after the start, while the helper still ran.
        JudgeCase{"WaitSkipped", GoodRunOnXp,
                  [](RunRecord& r) {
                      r.trace.erase(r.trace.begin() + 4, r.trace.begin() + 6);
                      r.trace.back().seconds = 2.1;
                      r.markerWrittenS = 2.1;
                      r.launcherEndedS = 2.11;
                  },
                  {"wait", "marker time"}, "the helper ended at 4.15 s, the launcher at 2.11 s"},
        // The launcher named the helper, then gave up on it: it ended before the helper did.
        JudgeCase{"EndedBeforeTheHelperItNamed", GoodRunOnXp,
                  [](RunRecord& r) {
                      r.trace.erase(r.trace.begin() + 5);
                      r.trace.back().seconds = 3.1;
                      r.markerWrittenS = 3.1;
                      r.launcherEndedS = 3.11;
                  },
                  {"wait", "marker time"}, "the helper ended at 4.15 s, the launcher at 3.11 s"},
        JudgeCase{"MarkerBeforeThePause", GoodRunOnXp,
                  [](RunRecord& r) { r.markerWrittenS = 5.1; }, {"marker time"},
                  "0.95 s after the helper ended"},
        JudgeCase{"MarkerBytesWrong", GoodRunOnXp,
                  [](RunRecord& r) { (*r.logAfter)[9] = ' '; }, {"marker bytes"},
                  "66 69 6e 69 73 68 20 21 21 20"},
        JudgeCase{"LogTruncated", GoodRunOnXp,
                  [](RunRecord& r) { r.logAfter = std::string("finish !!\0", 10); },
                  {"marker bytes"}, "10 bytes, 40 expected"},
        // 64-bit Vista taken for 32-bit: the wrong kind, and the wrong way of watching.
        JudgeCase{"WrongKindForAVersion", GoodRunOnXp,
                  [](RunRecord& r) {
                      r.machine = {6, 0, 6002, 1, true};
                      r.trace[0].text = "Windows 6.0, product type 1, no WOW64: kind 9 (Windows Vista)";
                      r.trace[1].text =
                          "kind 9 starts the installer and waits for it by the process-status library";
                  },
                  {"version", "start"}, "this check: Windows 6.0 (build 6002), workstation, WOW64"},
        // The kind is right and the launcher read WOW64 wrong: the version it read is not this one.
        JudgeCase{"Wow64Misread", GoodRunOnXp,
                  [](RunRecord& r) {
                      r.trace[0].text = "Windows 5.1, product type 1, WOW64: kind 5 (Windows XP)";
                  },
                  {"version"}, "the launcher: \"Windows 5.1, product type 1, WOW64: kind 5"},
        // It ended after the helper, and never said it waited for it.
        JudgeCase{"HelperNeverNamed", GoodRunOnXp,
                  [](RunRecord& r) { r.trace.erase(r.trace.begin() + 4); },
                  {"wait"}, "the launcher never named the helper"},
        JudgeCase{"StartedWhereNothingMayStart", GoodRunOnWindows7,
                  [](RunRecord& r) {
                      r.starts = GoodRunOnXp().starts;
                      r.trace[1].text = "kind 0 starts the installer and waits for it by no snapshot";
                  },
                  {"start"}, "Setup.exe started, where other Windows requires nothing to start"},
        // The plan said as this Windows requires, and Setup.exe started all the same.
        JudgeCase{"StartedThoughItPlannedNothing", GoodRunOnWindows7,
                  [](RunRecord& r) { r.starts = GoodRunOnXp().starts; },
                  {"start"}, "Setup.exe started, where other Windows requires nothing to start; "
                             "the launcher planned \"kind 0 starts no installer"},
        JudgeCase{"Crash", GoodRunOnXp,
                  [](RunRecord& r) {
                      r.trace.resize(4);
                      r.crash = "c0000005 STATUS_ACCESS_VIOLATION at 0x00401234";
                      r.exitCode = 0xC0000005;
                      r.markerWrittenS.reset();
                      r.logAfter = r.logBefore;
                      r.launcherEndedS = 0.2;
                  },
                  {"wait", "marker time", "marker bytes", "exit code"},
                  "the helper ended at 4.15 s, the launcher at 0.20 s"},
        JudgeCase{"WrongCommandLine", GoodRunOnXp,
                  [](RunRecord& r) { r.starts[0].commandLine = "\"Setup.exe\" -s"; },
                  {"command line"}, "expected \"C:\\Temp\\launchcheck-12\\Setup.exe\" -s -f2"},
        JudgeCase{"WrongFolder", GoodRunOnXp,
                  [](RunRecord& r) { r.starts[0].currentDirectory = "C:\\WINDOWS\\system32"; },
                  {"folder"}, "ran in C:\\WINDOWS\\system32"},
        // A process list that could not be read after the run is no list that held nothing.
        JudgeCase{"ListUnreadAfterTheRun", GoodRunOnXp,
                  [](RunRecord& r) { r.installersUnread = "Windows error 5: Access is denied"; },
                  {"nothing left"},
                  "the process list cannot be read (Windows error 5: Access is denied), so what of "
                  "the installer still runs is not known"},
        JudgeCase{"InstallerLeft", GoodRunOnXp,
                  [](RunRecord& r) { r.installersLeft = {"setup.exe (pid 300)"}; },
                  {"nothing left"}, "still running: setup.exe (pid 300)"}),
    ParamName());

// Debug mode as a person saw it: "Run" closed at 3 s, the installer at 3.2 s; "msg" showed at
// 8 s once the chain had ended and was closed at 9 s; the marker at 11.05 s.
check::BoxesSeen GoodBoxes() {
    check::BoxesSeen seen;
    seen.runShownS = 0.1;
    seen.runClosedS = 3.0;
    seen.installerStartedS = 3.2;
    seen.finishShownS = 8.0;
    seen.finishClosedS = 9.0;
    seen.helperEndedBeforeFinish = true;
    return seen;
}

// Each box as seen one look at a time: a close is seen up to a look late, and the installer that
// starts right after Run closed may be seen a look before Run is seen closed.
TEST(JudgeBoxes, EachBoxHoldsWhatItMustHoldAsSeenOneLookAtATime) {
    struct Case {
        const char* name;
        std::function<void(check::BoxesSeen&, RunRecord&)> fault;
        std::vector<std::string> failing;
    };
    const Case cases[] = {
        {"good", nullptr, {}},
        {"installer seen a look before Run was seen closed",
         [](check::BoxesSeen& s, RunRecord&) { s.installerStartedS = 2.9; }, {}},
        {"installer before Run was closed",
         [](check::BoxesSeen& s, RunRecord&) { s.installerStartedS = 2.5; }, {"run box"}},
        {"no Run box", [](check::BoxesSeen& s, RunRecord&) { s.runShownS.reset(); }, {"run box"}},
        {"msg while the chain ran",
         [](check::BoxesSeen& s, RunRecord&) { s.helperEndedBeforeFinish = false; },
         {"finish box"}},
        // msg closed at 9.0 and seen closed at 9.1: the marker exactly two seconds after the
        // close is 1.90 s after it was seen.
        {"marker two seconds after msg closed, seen a look late",
         [](check::BoxesSeen& s, RunRecord& r) {
             s.finishClosedS = 9.1;
             r.markerWrittenS = 11.0;
         },
         {}},
        {"marker before msg was closed",
         [](check::BoxesSeen&, RunRecord& r) { r.markerWrittenS = 9.5; }, {"finish box"}},
        {"marker under two seconds after msg closed",
         [](check::BoxesSeen& s, RunRecord& r) {
             s.finishClosedS = 9.0;
             r.markerWrittenS = 10.8;
         },
         {"finish box"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check::BoxesSeen seen = GoodBoxes();
        RunRecord run = GoodRunOnXp();
        run.markerWrittenS = 11.05;
        if (c.fault) c.fault(seen, run);
        std::vector<std::string> failing;
        std::string evidence;
        for (const Item& item : check::JudgeBoxes(seen, run)) {
            evidence += item.evidence + "\n";
            if (!item.passed) failing.push_back(item.name);
        }
        EXPECT_EQ(failing, c.failing) << evidence;
    }
}

TEST(SetupLog, ARecordStillBeingWrittenIsNoStartYet) {
    const std::string whole =
        "command line: \"C:\\x\\Setup.exe\"\r\npath: C:\\x\\Setup.exe\r\ncurrent directory: C:\\x\r\n"
        "show window: 0\r\nprocess id: 200\r\n";
    const auto starts = check::ParseSetupLog(whole + "command line: x\r\nprocess id: 2");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].commandLine, "\"C:\\x\\Setup.exe\"");
    EXPECT_EQ(starts[0].currentDirectory, "C:\\x");
    EXPECT_EQ(starts[0].showWindow, "0");
    EXPECT_EQ(starts[0].pid, 200u);
}

// The check's table is written from the documented versions, not from the launcher's code; the
// two must agree on every version record, or one of them is wrong.
TEST(Expectation, AgreesWithTheLaunchersOwnClassificationOnEveryVersion) {
    for (std::uint32_t major = 3; major <= 10; ++major) {
        for (const std::uint32_t minor : {0u, 1u, 2u, 3u, 10u, 90u}) {
            for (std::uint8_t type = 1; type <= 3; ++type) {
                for (const bool wow64 : {false, true}) {
                    SimulatedWindows windows;
                    windows.version = {major, minor, type};
                    windows.wow64 = wow64;
                    StartFreshProcess();
                    DetectOsKind(windows);
                    const check::Expectation expected =
                        check::ExpectationFor({major, minor, 0, type, wow64});
                    SCOPED_TRACE(std::to_string(major) + "." + std::to_string(minor) + " type " +
                                 std::to_string(type) + (wow64 ? " WOW64" : ""));
                    EXPECT_EQ(expected.kind, g_nOsKind);
                    EXPECT_STREQ(expected.name, OsKindName(g_nOsKind));
                    EXPECT_STREQ(check::WatchMethodText(expected.method),
                                 WaitMethodName(WaitMethodFor(g_nOsKind)));
                }
            }
        }
    }
}

}  // namespace
