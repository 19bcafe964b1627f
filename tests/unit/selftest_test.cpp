// launchcheck's self-test on a simulated machine: what it judges, what it refuses and why, and
// that it leaves the machine as it found it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "check/launchcheck_app.h"
#include "check/record/run_folder.h"
#include "check/selftest/selftest.h"
#include "check/common/sha256.h"
#include "check_machine.h"
#include "param_name.h"

namespace {

using check_programs::Fault;

const std::string kPackagersLog = "a packager's own log, which the check must put back\r\n";
constexpr std::uint32_t kGenericWrite = 0x40000000;
constexpr std::uint32_t kShareRead = 0x0001;

// The items a self-test printed: name -> (passed, evidence).
std::map<std::string, std::pair<bool, std::string>> Items(const SimulatedCheckWindows& windows) {
    std::map<std::string, std::pair<bool, std::string>> items;
    for (const std::string& line : windows.out) {
        const bool pass = line.rfind("PASS  ", 0) == 0;
        if (!pass && line.rfind("FAIL  ", 0) != 0) continue;
        const std::size_t colon = line.find(": ", 6);
        items[line.substr(6, colon - 6)] = {pass, line.substr(colon + 2)};
    }
    return items;
}

std::vector<std::string> Failing(const SimulatedCheckWindows& windows) {
    std::vector<std::string> failing;
    for (const std::string& line : windows.out) {
        if (line.rfind("FAIL  ", 0) == 0) failing.push_back(line.substr(6, line.find(": ", 6) - 6));
    }
    return failing;
}

// c:\csb.log as a packager left it: bytes, an old last-write time, hidden.
void PutPackagersLog(CheckMachine& m, const std::string& bytes = kPackagersLog) {
    SimulatedMachine::File& log = m.machine.FileAt(CheckMachine::kMarker);
    log.bytes = bytes;
    log.created = log.accessed = log.written = kOldTime;
    log.attributes = SimulatedMachine::kHidden | SimulatedMachine::kArchive;
}

// Asserts that c:\csb.log is exactly as PutPackagersLog left it, or absent where there was none,
// and that nothing of the self-test is left: no record, no folder, no process.
void ExpectMachineAsFound(CheckMachine& m, bool hadLog, const std::string& bytes = kPackagersLog) {
    if (hadLog) {
        ASSERT_TRUE(m.machine.HasFile(CheckMachine::kMarker)) << "c:\\csb.log is gone";
        const SimulatedMachine::File& log = m.machine.FileAt(CheckMachine::kMarker);
        EXPECT_EQ(log.bytes, bytes);
        EXPECT_EQ(log.written, kOldTime) << "the last-write time came back";
        EXPECT_EQ(log.attributes, SimulatedMachine::kHidden | SimulatedMachine::kArchive);
    } else {
        EXPECT_FALSE(m.machine.HasFile(CheckMachine::kMarker))
            << "c:\\csb.log holds: " << m.machine.FileAt(CheckMachine::kMarker).bytes;
    }
    EXPECT_FALSE(m.machine.HasFile(CheckMachine::kJournal)) << "the record stayed";
    EXPECT_EQ(m.WorkFolders(), std::vector<std::string>{});
    EXPECT_EQ(m.Running(), std::vector<std::string>{});
}

TEST(SelfTest, PassesOnXpAndLeavesTheMachineAsItFoundIt) {
    CheckMachine m(kXp);
    PutPackagersLog(m);
    auto windows = m.Start();
    windows->fileVersions["c:\\pkg\\launch.exe"] = "1.6.0.0";

    EXPECT_EQ(RunCheck(*windows, {"selftest"}), check::kSelfTestPassed) << Printed(*windows);

    EXPECT_EQ(Failing(*windows), std::vector<std::string>{});
    EXPECT_EQ(windows->out.end()[-2], "PASS: the launcher does its job on this Windows");
    // A PASS approves the launcher, not the packager's installer: the line before says so.
    EXPECT_EQ(windows->out.end()[-3].rfind("launchcheck: this proves the launcher on this Windows "
                                           "with a stand-in installer, not your installer: on a "
                                           "test machine, run launchcheck trace -- launch.exe -s",
                                           0),
              0u)
        << Printed(*windows);
    ExpectMachineAsFound(m, true);
    const std::string report = m.machine.FileAt("C:\\Temp\\launchcheck-report.txt").bytes;
    EXPECT_NE(report.find("launchcheck: C:\\pkg\\launchcheck.exe, version none (no version "
                          "resource), SHA-256 " + check::Sha256Hex("launchcheck")),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("launcher: C:\\pkg\\launch.exe, version 1.6.0.0, SHA-256 " +
                          check::Sha256Hex(check_programs::kLauncherImage)),
              std::string::npos)
        << report;
    // The machine's Windows, and the stand-in installer's own log after its heading.
    EXPECT_NE(report.find("\r\nWindows: Windows 5.1 (build 2600), workstation, no WOW64\r\n"),
              std::string::npos)
        << report;
    const std::string heading = "\r\nThe stand-in installer's log:\r\n";
    ASSERT_NE(report.find(heading), std::string::npos) << report;
    EXPECT_EQ(report.find(heading + "command line: \"C:\\Temp\\launchcheck-3600000\\silent\\Setup.exe\" "
                          "-s -f2\"c:\\csb.log\"\r\npath: "),
              report.find(heading))
        << report;
}

// Where nothing is installed, the packager reads it first, not in one item's wording.
TEST(SelfTest, SaysFirstWhereTheLauncherStartsNoInstaller) {
    CheckMachine m(kWindows7);
    auto windows = m.Start();

    EXPECT_EQ(RunCheck(*windows, {"selftest"}), check::kSelfTestPassed) << Printed(*windows);

    EXPECT_EQ(windows->out.end()[-2],
              "PASS: on this Windows the launcher starts no installer: it only pauses and writes "
              "the marker, as it must here");
    // Said first on the console too, before the items; the report's path comes last.
    ASSERT_GE(windows->out.size(), 2u);
    EXPECT_EQ(windows->out[1].rfind("launchcheck: on this Windows the launcher starts no installer",
                                    0),
              0u)
        << Printed(*windows);
    EXPECT_EQ(windows->out.back(), "report: C:\\Temp\\launchcheck-report.txt") << Printed(*windows);
    const std::string report = m.machine.FileAt("C:\\Temp\\launchcheck-report.txt").bytes;
    const std::string title = report.substr(0, report.find("\r\n") + 2);
    const std::string first = "On this Windows the launcher starts no installer: it only pauses "
                              "and writes the marker.\r\n";
    EXPECT_EQ(report.substr(title.size(), first.size()), first) << report;
    EXPECT_NE(report.find("The stand-in installer's log:\r\n(none: on this Windows the launcher "
                          "starts no installer)\r\n"),
              std::string::npos)
        << report;
    ExpectMachineAsFound(m, false);
}

struct FaultCase {
    const char* name;
    Fault fault;
    std::vector<std::string> failing;  // the items that must fail, and only they
    std::string evidence;              // a piece of the first failing item's evidence
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

// Each fault fails its own items, with the evidence of what happened; the machine comes back.
TEST_P(FaultTest, FailsItsItemsWithTheEvidenceOfWhatHappened) {
    CheckMachine m(kXp, GetParam().fault);
    PutPackagersLog(m);
    auto windows = m.Start();

    EXPECT_EQ(RunCheck(*windows, {"selftest"}), check::kSelfTestFailed) << Printed(*windows);

    EXPECT_EQ(Failing(*windows), GetParam().failing) << Printed(*windows);
    const auto items = Items(*windows);
    const std::string first = items.at(GetParam().failing.front()).second;
    EXPECT_NE(first.find(GetParam().evidence), std::string::npos) << first;
    ExpectMachineAsFound(m, true);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        FaultCase{"Shown", Fault::shown, {"hidden"}, "asked to show its window as 1"},
        FaultCase{"NoWait", Fault::nowait, {"wait", "marker time", "nothing left"},
                  "the launcher never named the helper"},
        FaultCase{"WrongByte", Fault::bytes, {"marker bytes"}, "66 69 6e 69 73 68 20 21 21 20"},
        // An item that only a started installer shows is not reached, and fails as such.
        FaultCase{"WrongKind", Fault::kind,
                  {"version", "start", "hidden", "command line", "folder", "wait"},
                  "kind 6 (Windows Server 2003)"},
        FaultCase{"Crash", Fault::crash, {"marker time", "marker bytes", "exit code"},
                  "no marker: the run did not write c:\\csb.log"},
        // Not a launcher at all: the evidence says what was seen, never a time from nothing.
        FaultCase{"NotALauncher", Fault::mute,
                  {"version", "start", "hidden", "command line", "folder", "wait", "marker time",
                   "marker bytes"},
                  "the launcher told no version"},
        // It never ends: after its limit it is ended, and that is the evidence.
        FaultCase{"NeverEnds", Fault::hang,
                  {"version", "start", "hidden", "command line", "folder", "wait", "marker time",
                   "marker bytes", "exit code"},
                  "the launcher told no version"}),
    ParamName());

// A failing self-test lists every item it holds the launcher to, the ones it could not reach
// among them, and counts them in its verdict.
TEST(SelfTest, AFailingRunListsEveryItemThoseNotReachedAsSuch) {
    CheckMachine m(kXp, Fault::kind);
    auto windows = m.Start();

    EXPECT_EQ(RunCheck(*windows, {"selftest"}), check::kSelfTestFailed) << Printed(*windows);

    const auto items = Items(*windows);
    EXPECT_EQ(items.size(), 10u) << Printed(*windows);
    EXPECT_EQ(items.at("start").second.rfind("Setup.exe never started, though Windows XP requires "
                                             "it to; ",
                                             0),
              0u)
        << items.at("start").second;
    EXPECT_EQ(items.at("folder").second, "not reached: Setup.exe never started");
    EXPECT_EQ(windows->out.end()[-2], "FAIL: 6 of 10 items failed");
}

// The clean-up ends only what the run started: one of the run's own copies by its full path, or
// a process whose identifier the stand-in logged in the run, where its path lies in the run's
// folder or, where Windows does not tell it, under a stand-in's name. Neither a logged identifier
// alone (Windows may have given it to another program since) nor a path under the folder alone
// is enough.
TEST(SelfTest, TheCleanUpTakesOnlyTheRunsOwnProcesses) {
    CheckMachine m;
    const std::string folder = "C:\\Temp\\launchcheck-1\\";
    m.machine.AddFolder(folder + "silent");
    auto add = [&](const std::string& name, const std::string& path) {
        SimulatedMachine::Process& process = m.machine.AddProcess(name);
        process.path = path;
        return process.pid;
    };
    const std::uint32_t copy = add("Setup.exe", folder + "silent\\Setup.exe");
    const std::uint32_t debugCopy = add("launch.exe", folder + "DEBUG\\LAUNCH.EXE");
    const std::uint32_t helperOfUnknownPath = add("setup-helper.tmp", "");
    const std::uint32_t loggedInFolder = add("quick.tmp", folder + "silent\\quick.tmp");
    const std::uint32_t reusedByAnother = add("notepad.exe", "");
    const std::uint32_t setupElsewhere = add("setup.exe", "C:\\other\\setup.exe");
    add("planted.exe", folder + "silent\\planted.exe");
    add("launch.exe", "C:\\Temp\\launchcheck-12\\silent\\launch.exe");
    std::string log;
    for (const std::uint32_t pid :
         {helperOfUnknownPath, loggedInFolder, reusedByAnother, setupElsewhere}) {
        log += "command line: x\r\ncurrent directory: " + folder + "\r\nshow window: 0\r\n"
               "process id: " + std::to_string(pid) + "\r\n";
    }
    m.machine.FileAt(folder + "silent\\" + check::kSetupLog).bytes = log;
    auto windows = m.Start();

    const auto found = check::RunProcesses(*windows, folder);
    EXPECT_EQ(found.error, 0u);
    EXPECT_EQ(found.value, (std::vector<std::uint32_t>{copy, debugCopy, helperOfUnknownPath,
                                                       loggedInFolder}));

    windows->refuse = [](const std::string& act) -> platform::WinError {
        return act == "Processes" ? 5 : 0;
    };
    EXPECT_EQ(check::RunProcesses(*windows, folder).error, 5u) << "an unread list is no empty one";
}

TEST(SelfTest, ALauncherThatNeverEndsIsEndedAfterItsLimit) {
    CheckMachine m(kXp, Fault::hang);
    auto windows = m.Start();

    EXPECT_EQ(RunCheck(*windows, {"selftest"}), check::kSelfTestFailed) << Printed(*windows);

    const auto items = Items(*windows);
    EXPECT_EQ(items.at("exit code").second,
              "the launcher had not ended 120.00 s after its start, and the self-test ended it");
    const std::string report = m.machine.FileAt("C:\\Temp\\launchcheck-report.txt").bytes;
    EXPECT_NE(report.find("the launcher did not end within 120 s: launchcheck ended it"),
              std::string::npos)
        << report;
    EXPECT_LT(m.machine.nowMs, check::kLauncherLimitMs + 20000u);
    ExpectMachineAsFound(m, false);
}

// The causes that keep the self-test from its run are said before anything is touched, a line a
// cause, each naming what stands in the way, with exit code 2. A cause in c:\csb.log also says
// what the launcher would do there and what to do about it.
TEST(SelfTest, RefusesBeforeTouchingAnything) {
    using Arrange = std::function<void(CheckMachine&, SimulatedCheckWindows&)>;
    struct Case {
        const char* name;
        Arrange arrange;
        // Each line said, from its start after "launchcheck: the self-test could not run: ".
        std::vector<std::string> causes;
        // Where c:\csb.log is the cause: each line's end, what to do. The other rows find a
        // packager's log in c:\csb.log, which must stay as it is.
        std::vector<std::string> advice = {};
        std::vector<std::string> arguments = {"selftest"};
    };
    const auto refusing = [](std::string act, platform::WinError error) -> Arrange {
        return [act, error](CheckMachine&, SimulatedCheckWindows& w) {
            w.refuse = [act, error](const std::string& asked) -> platform::WinError {
                return asked == act ? error : 0;
            };
        };
    };
    const Arrange nothing = [](CheckMachine&, SimulatedCheckWindows&) {};
    const Case cases[] = {
        {"installers run",
         [](CheckMachine& m, SimulatedCheckWindows&) {
             m.machine.AddProcess("SeTuP.exe");
             m.machine.AddProcess("_is1.TMP");
         },
         {"installer processes are running (SeTuP.exe (pid "}},
        {"not elevated",
         [](CheckMachine&, SimulatedCheckWindows& w) {
             w.version = {6, 0, 6002, 1, false};
             w.elevation = {false, 0};
         },
         {"the launcher asks Vista and later for an administrator, and this prompt is not "
          "elevated: run launchcheck from an elevated command prompt (Run as administrator)"}},
        {"elevation unreadable",
         [](CheckMachine&, SimulatedCheckWindows& w) {
             w.version = {6, 0, 6002, 1, false};
             w.elevation = {false, 1312};
         },
         {"whether this prompt is elevated cannot be read (Windows error 1312)"}},
        {"no launcher", nothing,
         {"there is no launcher to read at C:\\nowhere\\launch.exe (Windows error 3: The system "
          "cannot find the path specified)"},
         {},
         {"selftest", "--launcher", "C:\\nowhere\\launch.exe"}},
        {"report not writable", nothing,
         {"the report cannot be written to C:\\missing\\report.txt (Windows error 3: The system "
          "cannot find the path specified)"},
         {},
         {"selftest", "--report", "C:\\missing\\report.txt"}},
        {"98", [](CheckMachine&, SimulatedCheckWindows& w) { w.version = {4, 10, 2222, 1, false}; },
         {"launchcheck runs on Windows 2000 and later"}},
        // A look that fails is no "nothing": each is said, with Windows' words.
        {"process list unreadable",
         [](CheckMachine& m, SimulatedCheckWindows& w) {
             m.machine.AddProcess("setup.exe");
             w.refuse = [](const std::string& act) -> platform::WinError {
                 return act == "Processes" ? 8 : 0;
             };
         },
         {"the process list cannot be read (Windows error 8: Not enough memory resources are "
          "available to process this command), so whether an installation runs now is not known"}},
        {"temporary folder unreadable", refusing("TempFolder", 3),
         {"the temporary folder cannot be read (Windows error 3: "}},
        {"own path unreadable", refusing("ProgramPath", 122),
         {"launchcheck's own path cannot be read (Windows error 122)"}},
        // 16 MiB is kept; a byte more is not.
        {"c:\\csb.log beyond what is saved",
         [](CheckMachine& m, SimulatedCheckWindows&) {
             m.machine.FileAt(CheckMachine::kMarker).bytes.resize(16 * 1024 * 1024 + 1, 'x');
         },
         {"c:\\csb.log holds 16777217 bytes, more than the 16777216 that the self-test keeps to "
          "put it back afterwards"}},
        // What keeps the launcher from its marker.
        {"a folder",
         [](CheckMachine& m, SimulatedCheckWindows&) { m.machine.AddFolder(CheckMachine::kMarker); },
         {"c:\\csb.log is a folder: the launcher writes its marker only into a plain file"},
         {"; remove the folder (rd c:\\csb.log)"}},
        {"read-only",
         [](CheckMachine& m, SimulatedCheckWindows&) {
             m.machine.FileAt(CheckMachine::kMarker).attributes |= SimulatedMachine::kReadOnly;
         },
         {"c:\\csb.log is read-only: the launcher could not open it"},
         {"; clear the attribute (attrib -r c:\\csb.log)"}},
        {"held open by a logger that lets others read",
         [](CheckMachine& m, SimulatedCheckWindows&) {
             m.machine.FileAt(CheckMachine::kMarker).heldBy =
                 SimulatedMachine::Holder{kGenericWrite, kShareRead};
         },
         {"c:\\csb.log is held open by another program (Windows error 32: The "
          "process cannot access the file because it is being used by another process)"},
         {"; end the program that holds it (a log viewer, a scan) and try again"}},
        {"two names, and read-only",
         [](CheckMachine& m, SimulatedCheckWindows&) {
             m.machine.FileAt("C:\\WINDOWS\\system32\\other.log").bytes = "x";
             m.machine.AddHardLink("C:\\WINDOWS\\system32\\other.log", CheckMachine::kMarker);
             m.machine.FileAt(CheckMachine::kMarker).attributes |= SimulatedMachine::kReadOnly;
         },
         {"c:\\csb.log has 2 names (hard links)", "c:\\csb.log is read-only"},
         {"; delete this name (del c:\\csb.log): the file keeps its others",
          "; clear the attribute (attrib -r c:\\csb.log)"}},
        {"a symbolic link",
         [](CheckMachine& m, SimulatedCheckWindows&) {
             m.machine.FileAt("C:\\WINDOWS\\system32\\other.log").bytes = "x";
             m.machine.FileAt(CheckMachine::kMarker).linkTarget = "C:\\WINDOWS\\system32\\other.log";
         },
         {"c:\\csb.log is a reparse point (a symbolic link, a junction and the like)"},
         {"; delete it (del c:\\csb.log)"}},
        {"this account may not write it",
         [](CheckMachine& m, SimulatedCheckWindows& w) {
             m.machine.FileAt(CheckMachine::kMarker).bytes = "x";
             w.refuse = [](const std::string& act) -> platform::WinError {
                 return act.rfind("TryOpenToWrite", 0) == 0 ? 5 : 0;
             };
         },
         {"c:\\csb.log cannot be opened to write (Windows error 5: Access is denied): the "
          "launcher, run as this account, could not write its marker"},
         {"; run launchcheck as the account the deployment uses, or let that account write the "
          "file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckMachine m(kXp);
        if (c.advice.empty()) PutPackagersLog(m);
        auto windows = m.Start();
        c.arrange(m, *windows);
        const bool file = m.machine.HasFile(CheckMachine::kMarker);
        const std::string before = file ? m.machine.FileAt(CheckMachine::kMarker).bytes : "";

        EXPECT_EQ(RunCheck(*windows, c.arguments), check::kSelfTestCouldNotRun);

        ASSERT_EQ(windows->err.size(), c.causes.size()) << Printed(*windows);
        for (std::size_t at = 0; at < c.causes.size(); ++at) {
            const std::string line = windows->err[at];
            EXPECT_EQ(line.rfind("launchcheck: the self-test could not run: " + c.causes[at], 0),
                      0u)
                << line;
            if (c.advice.empty()) continue;
            EXPECT_NE(line.find("and still end with exit code 0"), std::string::npos) << line;
            const std::string& advice = c.advice.at(at);
            EXPECT_EQ(line.substr(0, line.size() - std::min(line.size(), advice.size())).find(" or "),
                      std::string::npos)
                << "one cause a line: " << line;
            EXPECT_EQ(line.size() >= advice.size() &&
                          line.compare(line.size() - advice.size(), advice.size(), advice) == 0,
                      true)
                << "what to do: " << line;
        }
        EXPECT_EQ(std::count_if(windows->acts.begin(), windows->acts.end(),
                                [](const std::string& act) {
                                    return act.rfind("StartDebugged", 0) == 0 ||
                                           act.rfind("WriteFile c:\\csb.log", 0) == 0 ||
                                           act.rfind("HoldNewFile", 0) == 0;
                                }),
                  0)
            << "nothing is touched";
        EXPECT_EQ(m.machine.HasFile(CheckMachine::kMarker), file);
        if (file) EXPECT_EQ(m.machine.FileAt(CheckMachine::kMarker).bytes, before);
        if (c.advice.empty()) {
            EXPECT_EQ(m.machine.FileAt(CheckMachine::kMarker).bytes.substr(0, kPackagersLog.size()),
                      kPackagersLog);
        }
        EXPECT_FALSE(m.machine.HasFile(CheckMachine::kJournal));
        EXPECT_EQ(m.WorkFolders(), std::vector<std::string>{});
    }
}

// A process list that cannot be read once the launcher has ended is no "nothing left": the item
// fails with Windows' words, and the rest of the run is put back as it was.
TEST(SelfTest, AProcessListUnreadAfterTheRunFailsNothingLeft) {
    CheckMachine m(kXp);
    PutPackagersLog(m);
    auto windows = m.Start();
    // The first look at the process list once the launcher it started has ended.
    bool refused = false;
    SimulatedCheckWindows& seen = *windows;
    windows->refuse = [&m, &seen, &refused](const std::string& act) -> platform::WinError {
        const auto& live = m.machine.LiveProcesses();
        const bool launcherRuns = std::any_of(live.begin(), live.end(), [](const auto& process) {
            return process.name == "launch.exe";
        });
        const bool started = std::any_of(seen.acts.begin(), seen.acts.end(), [](const std::string& a) {
            return a.rfind("StartDebugged", 0) == 0;
        });
        if (act != "Processes" || refused || !started || launcherRuns) return 0;
        refused = true;
        return 8;
    };

    EXPECT_EQ(RunCheck(*windows, {"selftest"}), check::kSelfTestFailed) << Printed(*windows);

    EXPECT_EQ(Failing(*windows), std::vector<std::string>{"nothing left"}) << Printed(*windows);
    const auto items = Items(*windows);
    EXPECT_NE(items.at("nothing left").second.find("the process list cannot be read (Windows error 8"),
              std::string::npos)
        << items.at("nothing left").second;
    ExpectMachineAsFound(m, true);
}

// The put-back that does not reach the disk as it was is no put-back: one whose write fails, or
// that reads back other than it was (a byte lost, its length kept). The record stays for the next
// start, which puts the file back once it can, and the self-test says so with exit code 2.
TEST(SelfTest, APutBackThatCannotBeFlushedKeepsItsRecord) {
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "a byte lost" : "the write fails");
        CheckMachine m(kXp);
        PutPackagersLog(m);
        auto windows = m.Start();
        if (lost) {
            windows->rewriteLosesLastByte = true;
        } else {
            windows->refuse = [](const std::string& act) -> platform::WinError {
                return act == "RewriteHeld" ? 29 : 0;
            };
        }

        EXPECT_EQ(RunCheck(*windows, {"selftest"}), check::kSelfTestCouldNotRun)
            << Printed(*windows);

        const std::string size = std::to_string(kPackagersLog.size());
        ASSERT_FALSE(windows->err.empty());
        EXPECT_NE(windows->err[0].find(lost ? "it reads back as " + size + " bytes other than the " +
                                                  size + " it held"
                                            : "its bytes cannot be written back (Windows error 29)"),
                  std::string::npos)
            << Printed(*windows);
        EXPECT_TRUE(m.machine.HasFile(CheckMachine::kJournal));
        auto next = m.Start();
        RunCheck(*next, {"--help"});
        EXPECT_EQ(m.machine.FileAt(CheckMachine::kMarker).bytes, kPackagersLog);
        EXPECT_FALSE(m.machine.HasFile(CheckMachine::kJournal));
        EXPECT_EQ(m.WorkFolders(), std::vector<std::string>{});
    }
}

// However the run ends (stopped, its console closed, the launcher crashing), c:\csb.log comes back
// as it was, an empty one too, and nothing of the run is left.
TEST(SelfTest, PutsTheMarkerFileBackWhateverHappens) {
    struct Case {
        const char* name;
        Fault fault;
        std::function<void(SimulatedCheckWindows&)> arrange;
        int exitCode;
    };
    const Case cases[] = {
        {"a crash", Fault::crash, nullptr, check::kSelfTestFailed},
        {"Ctrl+C before the launcher starts", Fault::none,
         [](SimulatedCheckWindows& w) { w.interruptAtMs = 0; }, check::kSelfTestCouldNotRun},
        {"Ctrl+C in the wait", Fault::none,
         [](SimulatedCheckWindows& w) { w.interruptAtMs = 2500; }, check::kSelfTestCouldNotRun},
        {"the console closing in the final pause", Fault::none,
         [](SimulatedCheckWindows& w) { w.closeAtMs = 5000; }, check::kSelfTestCouldNotRun},
    };
    for (const Case& c : cases) {
        for (const char* log : {"packager", "empty", "none"}) {
            SCOPED_TRACE(std::string(c.name) + ", c:\\csb.log: " + log);
            CheckMachine m(kXp, c.fault);
            const std::string bytes = std::string(log) == "empty" ? "" : kPackagersLog;
            if (std::string(log) != "none") PutPackagersLog(m, bytes);
            auto windows = m.Start();
            if (c.arrange) c.arrange(*windows);

            EXPECT_EQ(RunCheck(*windows, {"selftest"}), c.exitCode) << Printed(*windows);

            EXPECT_FALSE(windows->killed()) << "it ended before Windows ended it";
            ExpectMachineAsFound(m, std::string(log) != "none", bytes);
            if (c.exitCode == check::kSelfTestCouldNotRun) {
                ASSERT_FALSE(windows->err.empty());
                EXPECT_NE(windows->err.back().find("it was stopped before the launcher ended; "
                                                   "c:\\csb.log is put back as it was"),
                          std::string::npos)
                    << Printed(*windows);
            }
        }
    }
}

// The job launchcheck may run in, as a deployment system's agent starts it: on a Windows before 8,
// where a program is in one job at most, the run is tied to launchcheck's life only by leaving that
// job, which the job must allow; where it cannot, the packager is told so.
TEST(SelfTest, SaysWhenWindowsRefusesToTieTheRunToItsLife) {
    using Job = SimulatedCheckWindows::OuterJob;
    const platform::MachineVersion kEight{6, 2, 9200, 1, false};
    struct Case {
        const char* name;
        platform::MachineVersion version;
        Job job;
        bool jobUnread;
        bool refused;
    };
    for (const Case& c : std::vector<Case>{{"forbids, XP", kXp, Job::forbidsBreakaway, false, true},
                                           {"forbids, 8", kEight, Job::forbidsBreakaway, false, false},
                                           {"allows, XP", kXp, Job::allowsBreakaway, false, false},
                                           {"allows, 8", kEight, Job::allowsBreakaway, false, false},
                                           {"none, XP", kXp, Job::none, false, false},
                                           {"unread, XP", kXp, Job::allowsBreakaway, true, true}}) {
        SCOPED_TRACE(c.name);
        CheckMachine m(c.version);
        auto windows = m.Start();
        windows->outerJob = c.job;
        if (c.jobUnread) {
            windows->refuse = [](const std::string& act) -> platform::WinError {
                return act == "ThisProgramsJob" ? platform::kErrorAccessDenied : 0;
            };
        }

        EXPECT_EQ(RunCheck(*windows, {"selftest"}), check::kSelfTestPassed) << Printed(*windows);

        const std::string report = m.machine.FileAt("C:\\Temp\\launchcheck-report.txt").bytes;
        const std::string told = "the run was not tied to launchcheck's life: Windows refused the "
                                 "job (Windows error 5";
        EXPECT_EQ(report.find(told) != std::string::npos, c.refused) << report;
        // And on the console, where the packager reads it first.
        EXPECT_EQ(std::count_if(windows->out.begin(), windows->out.end(),
                                [&](const std::string& line) {
                                    return line.rfind("launchcheck: " + told, 0) == 0;
                                }),
                  c.refused ? 1 : 0)
            << Printed(*windows);
    }
}

// With --interactive a person closes the boxes; what was seen of them is judged.
TEST(SelfTest, InteractiveJudgesTheBoxesAPersonClosed) {
    CheckMachine m(kXp);
    auto windows = m.Start();

    EXPECT_EQ(RunCheck(*windows, {"selftest", "--interactive"}), check::kSelfTestPassed)
        << Printed(*windows);

    const auto items = Items(*windows);
    EXPECT_TRUE(items.at("run box").first) << items.at("run box").second;
    EXPECT_TRUE(items.at("finish box").first) << items.at("finish box").second;
    ExpectMachineAsFound(m, false);
}

}  // namespace
