// What the trace sees beside the launcher, on a simulated machine: every process that starts and
// ends, the windows they show, a window that waits for a person, and the summary that tells a
// packager whether the launcher's wait covers their installer's chain. Each finding holds both
// ways: a correct chain gets none.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "check/trace/chain_watch.h"
#include "check/selftest/expectation.h"
#include "check/launchcheck_app.h"
#include "check_machine.h"

namespace {

using Step = SimulatedPrograms::Step;
using Context = SimulatedPrograms::Context;
using check_programs::Box;
using check_programs::Busy;
using check_programs::Sleep;

Step Start(const std::string& name, const std::string& image) {
    Step step;
    step.act = [name, image](Context& context) {
        const std::string path = "C:\\pkg\\" + name;
        context.machine().FileAt(path).bytes = image;
        context.StartProgram(path, "\"" + path + "\"", std::nullopt);
    };
    return step;
}

SimulatedPrograms::Program Steps(std::deque<Step> steps) {
    return [steps](const SimulatedPrograms::Start&) { return steps; };
}

// A machine whose Setup.exe beside the launcher does what a test gives it.
struct Chain : CheckMachine {
    explicit Chain(std::deque<Step> setup) {
        programs.images["setup"] = Steps(std::move(setup));
        machine.FileAt("C:\\pkg\\Setup.exe").bytes = "setup";
    }

    // Traces the launcher: what it printed.
    std::vector<std::string> Trace(std::vector<std::string> options = {}) {
        auto windows = Start();
        std::vector<std::string> arguments{"trace"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"--", kLauncher, "-s"});
        code = RunCheck(*windows, arguments);
        return windows->out;
    }

    int code = -1;
};

std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& text) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.find(text) != std::string::npos; });
    return found;
}

std::string All(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "  | " + line + "\n";
    return text;
}

// The watch's lines that tell a window shows: its first sight.
std::vector<std::string> Shows(const std::vector<std::string>& lines, const std::string& window) {
    std::vector<std::string> found;
    for (const std::string& line : Starting(lines, window)) {
        if (line.rfind("+", 0) == 0 && line.find(") shows") != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

std::vector<std::string> Summary(const std::vector<std::string>& lines) {
    return Starting(lines, "summary: ");
}

// The summary's findings, all of them, are those expected and no more: each begins so, in order.
// The first summary line (the tree's title) is no finding.
void ExpectFindings(const std::vector<std::string>& out, const std::vector<std::string>& expected) {
    const std::vector<std::string> summary = Summary(out);
    const std::vector<std::string> findings(summary.size() > 1 ? summary.begin() + 1 : summary.end(),
                                            summary.end());
    ASSERT_EQ(findings.size(), expected.size()) << All(out);
    for (std::size_t at = 0; at < expected.size(); ++at) {
        EXPECT_EQ(findings[at].rfind(expected[at], 0), 0u) << findings[at];
    }
}

const char kAllClear[] = "summary: the launcher waited for every process the run started";

// The launcher's rule, as the summary applies it: setup.exe, or a name ending in .tmp, in any case.
TEST(ChainWatch, TheLaunchersRuleTakesItsNamesInAnyCase) {
    for (const char* name : {"setup.exe", "SeTuP.ExE", "setup-helper.tmp", "IS-QUICK.TMP", "a.Tmp"}) {
        EXPECT_TRUE(check::LauncherWaitsFor(name)) << name;
    }
    for (const char* name : {"setup.exe.bak", "engine.exe", "tmp", "setup.tm", ".tmpx"}) {
        EXPECT_FALSE(check::LauncherWaitsFor(name)) << name;
    }
}

// The stand-in's chain, as launchcheck carries it: Setup.exe hands over to a helper ending in
// .tmp; every process the run started was waited for, and nothing is named.
TEST(ChainWatch, ACorrectChainGetsNoFinding) {
    Chain chain({});
    chain.machine.FileAt("C:\\pkg\\Setup.exe").bytes = check_programs::kStandInImage;
    chain.machine.FileAt("C:\\pkg\\chain.txt").bytes = "3000";

    const std::vector<std::string> out = chain.Trace();

    EXPECT_EQ(chain.code, 0);
    // Setup.exe hands over and ends at once: no look sees it, and the helper's parent is told so.
    const auto helper = Starting(out, "started SETUP-HELPER.TMP (pid ");
    ASSERT_EQ(helper.size(), 1u) << All(out);
    EXPECT_NE(helper[0].find(", which lived less than a look: C:\\pkg\\setup-helper.tmp"),
              std::string::npos)
        << helper[0];
    EXPECT_EQ(Summary(out).back(), "summary: the launcher waited for every process the run started")
        << All(out);
    EXPECT_EQ(Starting(out, "waiting for a person").size(), 0u);
    ExpectFindings(out, {kAllClear});
}

// Handed over to a program of another name that outlives the marker: named in the summary as not
// waited for, with what that means.
// So is one that ends while the trace still runs, after the marker (here the launcher lingers
// after its marker, as a launcher may take a moment to end).
TEST(ChainWatch, AProgramOfAnotherNameThatOutlivesTheMarkerIsNamed) {
    for (const bool endsInTheTrace : {false, true}) {
        SCOPED_TRACE(endsInTheTrace ? "it ends before the launcher" : "it outlives the trace");
        Chain chain({Start("engine.exe", "engine")});
        chain.programs.images["engine"] = Steps({Busy(8000)});
        if (endsInTheTrace) {
            chain.programs.images[check_programs::kLauncherImage] =
                check_programs::Launcher(chain.version, check_programs::Fault::linger);
        }

        const std::vector<std::string> out = chain.Trace();

        const auto found = Starting(out, "summary: ENGINE.EXE (pid ");
        ASSERT_EQ(found.size(), 1u) << All(out);
        EXPECT_NE(found[0].find("was still running when the marker was written (3.00 s): the "
                                "launcher did not wait for it: if the installation needs it, the "
                                "marker came too early"),
                  std::string::npos)
            << found[0];
        const auto tree = Starting(out, "      ENGINE.EXE (pid ");
        ASSERT_EQ(tree.size(), 1u) << All(out);
        EXPECT_NE(tree[0].find("not waited for: its name is neither setup.exe nor *.tmp"),
                  std::string::npos)
            << tree[0];
        EXPECT_NE(tree[0].find(endsInTheTrace ? "0.10 s to 8.00 s" : "0.10 s on, still running"),
                  std::string::npos)
            << tree[0];
        ExpectFindings(out, {"summary: ENGINE.EXE (pid "});
    }
}

// A launcher that crashes writes no marker: what still ran at its end is named all the same, and
// the summary gives no all-clear, exactly when the installation broke.
TEST(ChainWatch, WhatRunsWhenTheLauncherCrashesIsNamed) {
    Chain chain({Start("engine.exe", "engine")});
    chain.programs.images["engine"] = Steps({Busy(8000)});
    chain.programs.images[check_programs::kLauncherImage] =
        check_programs::Launcher(chain.version, check_programs::Fault::crash);

    const std::vector<std::string> out = chain.Trace();

    EXPECT_NE(chain.code, 0);
    const auto found = Starting(out, "summary: ENGINE.EXE (pid ");
    ASSERT_EQ(found.size(), 1u) << All(out);
    EXPECT_NE(found[0].find("was still running when the launcher ended without writing its marker "
                            "(1.00 s): the launcher did not wait for it"),
              std::string::npos)
        << found[0];
    EXPECT_EQ(Starting(out, kAllClear).size(), 0u) << All(out);
}

// Shown while started hidden, a box waits for a person; the chain does nothing meanwhile: named
// once, within the set time and a look, with what it says.
TEST(ChainWatch, AWindowThatWaitsForAPersonIsNamedOnceWithWhatItSays) {
    Chain chain({Busy(2000), Box("Setup", "Click Next to install", 60000)});

    const std::vector<std::string> out = chain.Trace({"--person-wait", "5"});

    const auto named = Starting(out, "waiting for a person");
    ASSERT_EQ(named.size(), 1u) << All(out);
    EXPECT_NE(named[0].find("the window \"Setup\" (#32770) of SETUP.EXE (pid "), std::string::npos)
        << named[0];
    EXPECT_NE(named[0].find("it says \"Click Next to install\" [OK]; an unattended run will not go "
                            "on"),
              std::string::npos)
        << named[0];
    const auto shown = Shows(out, "window \"Setup\" (#32770) of SETUP.EXE");
    ASSERT_EQ(shown.size(), 1u) << All(out);
    const double shownAt = std::stod(shown[0].substr(1));
    const double namedAt = std::stod(named[0].substr(1));
    EXPECT_GE(namedAt - shownAt, 5.0);
    EXPECT_LE(namedAt - shownAt, 5.0 + 0.1 + 0.01);
    // Idle for as long as the box showed: the installer's work before it is no idle time.
    const std::string idle = "while the chain used under 1 % of a processor for ";
    const std::size_t at = named[0].find(idle);
    ASSERT_NE(at, std::string::npos) << named[0];
    const double idleS = std::stod(named[0].substr(at + idle.size()));
    EXPECT_GE(idleS, 5.0) << named[0];
    EXPECT_LE(idleS, namedAt - shownAt) << named[0];
    // The verdict, first in the summary, and no all-clear.
    const auto summary = Summary(out);
    ASSERT_GE(summary.size(), 2u) << All(out);
    EXPECT_EQ(summary[1].rfind("summary: a window waited for a person: \"Setup\" (#32770) of "
                               "SETUP.EXE (pid ",
                               0),
              0u)
        << All(out);
    EXPECT_NE(summary[1].find(", gone at "), std::string::npos) << summary[1];
    EXPECT_NE(summary[1].find("; it says \"Click Next to install\""), std::string::npos)
        << summary[1];
    EXPECT_EQ(Starting(out, "the launcher waited for every process the run started").size(), 0u)
        << All(out);
    ExpectFindings(out, {"summary: a window waited for a person: ",
                         "summary: the installer was given the silent switches"});
}

// A window of a chain at work is no one's to close: not named, even where the work uses little of
// the processor (an installer that mostly waits on the disk), as long as it uses some each second.
TEST(ChainWatch, AWindowOfAChainAtWorkIsNotNamed) {
    Chain chain({Start("worker.tmp", "worker"), Box("Installing", "Copying files", 12000)});
    std::deque<Step> work;
    for (int slice = 0; slice < 120; ++slice) {
        work.push_back(Busy(5));
        work.push_back(Sleep(95));
    }
    chain.programs.images["worker"] = Steps(work);

    const std::vector<std::string> out = chain.Trace({"--person-wait", "5"});

    EXPECT_EQ(Starting(out, "waiting for a person").size(), 0u) << All(out);
    EXPECT_EQ(Shows(out, "window \"Installing\" (#32770) of SETUP.EXE").size(), 1u) << All(out);
    EXPECT_EQ(Starting(out, "window \"Installing\" (#32770) of SETUP.EXE (pid 1008) is gone, ")
                  .size(),
              1u)
        << All(out);
}

// An idle chain still costs a clock tick now and then (a timer of the box's program; under Wine,
// the launcher reading the installer at each pass): under 1 % of a processor, the box is named as
// waiting for a person all the same, once the set time has passed since the chain went idle.
TEST(ChainWatch, AWindowOfAnIdleChainThatTicksNowAndThenIsNamed) {
    Chain chain({Start("ticker.tmp", "ticker"), Box("Setup", "Click Next to install", 30000)});
    std::deque<Step> ticks{Busy(400)};
    for (int tick = 0; tick < 10; ++tick) {
        ticks.push_back(Sleep(2984));
        ticks.push_back(Busy(16));
    }
    chain.programs.images["ticker"] = Steps(ticks);

    const std::vector<std::string> out = chain.Trace({"--person-wait", "5"});

    const auto named = Starting(out, "waiting for a person: the window \"Setup\" (#32770) of SETUP.EXE");
    ASSERT_EQ(named.size(), 1u) << All(out);
    // The ticker's first 0.4 s are work: the chain is idle from their end on. The ticker started
    // within the look before the one that saw it.
    const double namedAt = std::stod(named[0].substr(1));
    const double seenAt = std::stod(Starting(out, "started TICKER.TMP (pid ")[0].substr(1));
    EXPECT_GE(namedAt, seenAt - 0.1 + 0.4 + 5.0) << All(out);
    EXPECT_LE(namedAt, seenAt + 0.4 + 5.0 + 0.1 + 0.01) << All(out);
    EXPECT_NE(named[0].find("while the chain used under 1 % of a processor for 5."),
              std::string::npos)
        << named[0];
}

// A helper that lives between two looks is seen at one look, or not at all: the summary says
// which it saw so.
TEST(ChainWatch, AHelperSeenAtOneLookIsCounted) {
    Chain chain({Sleep(150), Start("quick.tmp", "quick"), Sleep(2000)});
    chain.programs.images["quick"] = Steps({Sleep(60)});

    const std::vector<std::string> out = chain.Trace();

    const auto once = Starting(out, "summary: seen at one look only: QUICK.TMP (pid ");
    ASSERT_EQ(once.size(), 1u) << All(out);
    EXPECT_NE(once[0].find("one that lives less than a look may not be seen at all"),
              std::string::npos);
    ExpectFindings(out, {"summary: seen at one look only: QUICK.TMP (pid ", kAllClear});
}

// A process just started may be listed before Windows can tell its name or path: it is told at
// the first look that reads them, with the time it was first seen, and judged by that name. One
// whose name no look ever read is told when it ends, as such.
TEST(ChainWatch, AProcessWithoutANameAtFirstIsToldWithTheTimeItWasFirstSeen) {
    for (const bool nameComes : {true, false}) {
        SCOPED_TRACE(nameComes ? "its name comes" : "its name never comes");
        std::uint32_t pid = 0;
        const auto nameless = [&pid](bool hide) {
            Step step;
            step.act = [&pid, hide](Context& context) {
                SimulatedMachine::Process* process = context.machine().FindProcess(pid);
                process->name = hide ? "" : "late.tmp";
                process->canOpen = !hide;
            };
            return step;
        };
        Step start;
        start.act = [&pid](Context& context) {
            context.machine().FileAt("C:\\pkg\\late.tmp").bytes = "late";
            pid = context.StartProgram("C:\\pkg\\late.tmp", "\"C:\\pkg\\late.tmp\"", std::nullopt);
            SimulatedMachine::Process* process = context.machine().FindProcess(pid);
            process->name = "";
            process->canOpen = false;
        };
        std::deque<Step> setup{Sleep(1000), start, Sleep(450)};
        if (nameComes) setup.push_back(nameless(false));
        setup.push_back(Sleep(2000));
        Chain chain(setup);
        chain.programs.images["late"] = Steps({Sleep(1000)});

        const std::vector<std::string> out = chain.Trace();

        const std::string told = nameComes ? "started LATE.TMP (pid " + std::to_string(pid) + ")"
                                           : "started a program whose name no look read (pid " +
                                                 std::to_string(pid) + ")";
        const auto started = Starting(out, told);
        ASSERT_EQ(started.size(), 1u) << All(out);
        // First seen at the first look after its start at 1.0 s, a look (0.1 s) later at most.
        const double at = std::stod(started[0].substr(1));
        EXPECT_GE(at, 1.0) << started[0];
        EXPECT_LE(at, 1.1 + 0.001) << started[0];
        if (nameComes) {
            EXPECT_NE(started[0].find(": C:\\pkg\\late.tmp"), std::string::npos) << started[0];
            // Told as soon as its name was read (1.45 s), not at its end.
            const auto index = [&out](const std::string& text) {
                return std::find_if(out.begin(), out.end(), [&](const std::string& line) {
                           return line.find(text) != std::string::npos;
                       }) - out.begin();
            };
            EXPECT_LT(index(told), index("launch: pass 2:")) << All(out);
            ExpectFindings(out, {kAllClear});
        }
    }
}

// What is outside the chain is none of the launcher's to wait for: a program started during the
// run by a program outside the chain, showing a box past the person-wait and outliving the
// marker, is neither waiting for a person nor named as outliving the marker; it is listed apart,
// running at the marker. What launchcheck's own look at the desktop starts (Wine's desktop
// program) is named as such. The chain itself was covered, and the summary says so.
TEST(ChainWatch, WhatIsOutsideTheChainIsNeverTheLaunchersToWaitFor) {
    Chain chain({Sleep(1500)});
    SimulatedPrograms& programs = chain.programs;
    chain.programs.images["setup"] = Steps({[&programs] {
                                                Step step;
                                                step.act = [&programs](Context& context) {
                                                    // The desktop program, as launchcheck's
                                                    // own look at the desktop starts it.
                                                    std::uint32_t self = 0;
                                                    for (const auto& p :
                                                         context.machine().LiveProcesses()) {
                                                        if (p.name == "launchcheck.exe") self = p.pid;
                                                    }
                                                    context.machine().FileAt("C:\\Windows\\desktop.exe").bytes =
                                                        "desktop";
                                                    programs.StartProgram("C:\\Windows\\desktop.exe",
                                                                          "desktop.exe", self,
                                                                          std::nullopt);
                                                };
                                                return step;
                                            }(),
                                            Sleep(1500)});
    chain.programs.images["desktop"] = Steps({Sleep(60000)});
    chain.programs.images["scheduler"] = Steps({Sleep(500), Start("notepad.exe", "notepad")});
    chain.programs.images["notepad"] = Steps({Box("Untitled - Notepad", "", 30000)});
    chain.machine.FileAt("C:\\Windows\\explorer.exe").bytes = "scheduler";
    chain.programs.StartProgram("C:\\Windows\\explorer.exe", "explorer.exe", 4, std::nullopt);

    const std::vector<std::string> out = chain.Trace({"--person-wait", "3"});

    EXPECT_EQ(Starting(out, "waiting for a person").size(), 0u) << All(out);
    EXPECT_EQ(Starting(out, "was still running when the marker was written").size(), 0u)
        << All(out);
    const auto notepad =
        Starting(out, "summary: outside the chain, started during the run: NOTEPAD.EXE");
    ASSERT_EQ(notepad.size(), 1u) << All(out);
    EXPECT_NE(notepad[0].find(" by EXPLORER.EXE (pid "), std::string::npos) << notepad[0];
    EXPECT_NE(notepad[0].find(", still running at the marker; not the launcher's to wait for"),
              std::string::npos)
        << notepad[0];
    EXPECT_EQ(Starting(out, "    NOTEPAD.EXE").size(), 0u) << "not in the chain's tree";
    const auto desktop =
        Starting(out, "summary: outside the chain, started during the run: DESKTOP.EXE");
    ASSERT_EQ(desktop.size(), 1u) << All(out);
    EXPECT_NE(desktop[0].find(" by launchcheck's own look at the desktop (pid "), std::string::npos)
        << desktop[0];
    EXPECT_EQ(Summary(out).back(), "summary: the launcher waited for every process the run started")
        << All(out);
    ExpectFindings(out, {"summary: outside the chain, started during the run: ",
                         "summary: outside the chain, started during the run: ", kAllClear});
}

// A program outside the chain at work does not make the chain look busy: the chain's box that
// waits for a person is named the set time after it showed, not after that program's work ends.
TEST(ChainWatch, ABusyProgramOutsideTheChainDoesNotDelayTheNaming) {
    Chain chain({Sleep(500), Box("Setup", "Click Next to install", 20000)});
    chain.programs.images["busy"] = Steps({Busy(15000)});
    chain.machine.FileAt("C:\\Windows\\indexer.exe").bytes = "scheduler";
    chain.programs.images["scheduler"] = Steps({Sleep(200), Start("busy.exe", "busy")});
    chain.programs.StartProgram("C:\\Windows\\indexer.exe", "indexer.exe", 4, std::nullopt);

    const std::vector<std::string> out = chain.Trace({"--person-wait", "5"});

    const auto named = Starting(out, "waiting for a person: the window \"Setup\" (#32770) of SETUP.EXE");
    ASSERT_EQ(named.size(), 1u) << All(out);
    const auto shown = Shows(out, "window \"Setup\" (#32770) of SETUP.EXE");
    ASSERT_EQ(shown.size(), 1u) << All(out);
    const double shownAt = std::stod(shown[0].substr(1));
    const double namedAt = std::stod(named[0].substr(1));
    EXPECT_LE(namedAt - shownAt, 5.0 + 0.1 + 0.01) << All(out);
    // The outsider, started and ended during the run, is listed apart and nowhere else.
    ExpectFindings(out, {"summary: a window waited for a person: ",
                         "summary: the installer was given the silent switches",
                         "summary: outside the chain, started during the run: BUSY.EXE (pid "});
}

// A look that fails is no look that saw nothing: the summary counts the failed ones with Windows'
// words, and gives no all-clear.
TEST(ChainWatch, FailedLooksAreToldAndKeepTheAllClearBack) {
    Chain chain({});
    chain.machine.FileAt("C:\\pkg\\Setup.exe").bytes = check_programs::kStandInImage;
    chain.machine.FileAt("C:\\pkg\\chain.txt").bytes = "3000";
    auto windows = chain.Start();
    int lists = 0;
    windows->refuse = [&lists](const std::string& act) -> platform::WinError {
        // The list before the run and most looks are read; every tenth look fails.
        return act == "Processes" && ++lists % 10 == 0 ? 8 : 0;
    };

    EXPECT_EQ(RunCheck(*windows, {"trace", "--", CheckMachine::kLauncher, "-s"}), 0);

    const std::vector<std::string> out = windows->out;
    const auto failed = Starting(out, " looks could not be read (Windows error 8: Not enough memory");
    ASSERT_EQ(failed.size(), 1u) << All(out);
    EXPECT_EQ(Starting(out, "the launcher waited for every process the run started").size(), 0u)
        << All(out);
}

// A look whose processor times cannot be read says nothing of the chain's work: the quiet is
// counted again from it, so a window is named the set time after the last look that saw the
// chain idle throughout, not after it showed.
TEST(ChainWatch, AFailedLookStartsTheQuietAgain) {
    std::uint64_t shownMs = 0;
    Step mark;
    mark.act = [&shownMs](Context& context) { shownMs = context.machine().nowMs; };
    Chain chain({Sleep(500), mark, Box("Setup", "Click Next to install", 20000)});
    auto windows = chain.Start();
    bool refused = false;
    SimulatedMachine& machine = chain.machine;
    windows->refuse = [&](const std::string& act) -> platform::WinError {
        if (act != "ProcessorTimes" || refused || shownMs == 0 || machine.nowMs < shownMs + 3000) {
            return 0;
        }
        refused = true;
        return 8;
    };

    EXPECT_EQ(RunCheck(*windows, {"trace", "--person-wait", "5", "--", CheckMachine::kLauncher, "-s"}),
              0);

    const std::vector<std::string>& out = windows->out;
    const auto named = Starting(out, "waiting for a person: the window \"Setup\" (#32770) of SETUP.EXE");
    ASSERT_EQ(named.size(), 1u) << All(out);
    const auto shown = Shows(out, "window \"Setup\" (#32770) of SETUP.EXE");
    ASSERT_EQ(shown.size(), 1u) << All(out);
    const double quietFor = std::stod(named[0].substr(1)) - std::stod(shown[0].substr(1));
    EXPECT_GE(quietFor, 3.0 + 5.0) << All(out);
    EXPECT_LE(quietFor, 3.0 + 5.0 + 0.2 + 0.01) << All(out);
}

// A helper named otherwise whose covered parent waits for it is waited for through that parent:
// the launcher's wait held it, and nothing is named. One that outlives its covered parent is.
TEST(ChainWatch, AHelperACoveredParentWaitsForIsWaitedForThroughIt) {
    for (const bool parentWaits : {true, false}) {
        SCOPED_TRACE(parentWaits ? "the parent waits" : "the helper outlives its parent");
        Chain chain({Start("engine.tmp", "engine"), Sleep(200)});
        chain.programs.images["engine"] =
            Steps({Start("helper.exe", "helper"), Sleep(parentWaits ? 1500 : 300)});
        chain.programs.images["helper"] = Steps({Sleep(parentWaits ? 1000 : 2500)});

        const std::vector<std::string> out = chain.Trace();

        const auto tree = Starting(out, "        HELPER.EXE (pid ");
        ASSERT_EQ(tree.size(), 1u) << All(out);
        const auto findings = Starting(out, "summary: HELPER.EXE (pid ");
        if (parentWaits) {
            EXPECT_NE(tree[0].find(", waited for through ENGINE.TMP (pid "), std::string::npos)
                << tree[0];
            EXPECT_EQ(findings.size(), 0u) << All(out);
            EXPECT_EQ(Summary(out).back(),
                      "summary: the launcher waited for every process the run started")
                << All(out);
            // Setup.exe hands over at once: a look may see it once, and says so.
            ExpectFindings(out, {"summary: seen at one look only: SETUP.EXE (pid ", kAllClear});
        } else {
            EXPECT_NE(tree[0].find("not waited for: its name is neither setup.exe nor *.tmp"),
                      std::string::npos)
                << tree[0];
            EXPECT_EQ(findings.size(), 1u) << All(out);
        }
    }
}

// The wait through a covered process holds further down and to the end: a grandchild under a
// child named otherwise is waited for through the covered one above both; a helper that ends at
// the same look as its covered parent was waited for.
TEST(ChainWatch, WaitedForThroughHoldsForAGrandchildAndAtTheSameLook) {
    struct Case {
        const char* name;
        std::map<std::string, std::deque<Step>> images;
        std::string watched;  // the tree line's start of the process judged
    };
    const Case cases[] = {
        {"a grandchild under a child named otherwise",
         {{"engine", {Start("worker.exe", "worker"), Sleep(2000)}},
          {"worker", {Start("sub.exe", "sub"), Sleep(1000)}},
          {"sub", {Sleep(500)}}},
         "SUB.EXE (pid "},
        {"a helper that ends at the same look as its parent",
         {{"engine", {Start("helper.exe", "helper"), Sleep(1000)}}, {"helper", {Sleep(1000)}}},
         "HELPER.EXE (pid "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain({Start("engine.tmp", "engine"), Sleep(200)});
        for (const auto& [image, steps] : c.images) chain.programs.images[image] = Steps(steps);

        const std::vector<std::string> out = chain.Trace();

        std::vector<std::string> tree;
        for (const std::string& line : Starting(out, c.watched)) {
            if (line.rfind("  ", 0) == 0) tree.push_back(line);
        }
        ASSERT_EQ(tree.size(), 1u) << All(out);
        EXPECT_NE(tree[0].find(", waited for through ENGINE.TMP (pid "), std::string::npos)
            << tree[0];
        EXPECT_EQ(Summary(out).back(), kAllClear) << All(out);
    }
}

// The summary's verdict comes first: where no installer started, it says so with the launcher's
// words, and gives no all-clear.
TEST(ChainWatch, TheSummarySaysFirstWhenNoInstallerStarted) {
    Chain chain({});
    chain.version = kWindows7;
    chain.programs.images[check_programs::kLauncherImage] = check_programs::Launcher(kWindows7, check_programs::Fault::none);

    const std::vector<std::string> out = chain.Trace();

    const auto summary = Summary(out);
    ASSERT_GE(summary.size(), 2u) << All(out);
    EXPECT_EQ(summary[1].rfind("summary: no installer started: the launcher said \"kind ", 0), 0u)
        << All(out);
    EXPECT_NE(summary[1].find(" starts no installer: only the pause and the marker follow\""),
              std::string::npos)
        << summary[1];
    EXPECT_EQ(Starting(out, "the launcher waited for every process the run started").size(), 0u)
        << All(out);
}

// An installer that honours the launcher's hidden start shows its wizard nowhere and waits: the
// wizard is named all the same, hidden, with what it says and its buttons. Its engine's own
// window, of no size and with nothing to answer, is never named.
TEST(ChainWatch, AHiddenWizardIsNamedAndAWindowWithNothingToAnswerIsNot) {
    Step wizard;
    wizard.kind = Step::Kind::window;
    wizard.text = "Setup - Demo";
    wizard.detail = "TWizardForm";
    wizard.message = "Click Install to continue with the installation.";
    wizard.buttons = {"&Install", "Cancel"};
    wizard.hidden = true;
    Step application;
    application.kind = Step::Kind::window;
    application.text = "Setup";
    application.detail = "TApplication";
    application.width = application.height = 0;
    // Windows of no width or no height: a line, on no one's screen either.
    Step wide = application;
    wide.detail = "TLineWide";
    wide.width = 300;
    Step high = application;
    high.detail = "TLineHigh";
    high.height = 300;
    Chain chain({application, wide, high, wizard, Sleep(12000)});

    const std::vector<std::string> out = chain.Trace({"--person-wait", "5"});

    const auto there = Starting(out, "window \"Setup - Demo\" (TWizardForm) of SETUP.EXE (pid ");
    ASSERT_GE(there.size(), 1u) << All(out);
    EXPECT_NE(there[0].find(" is there, hidden: \"Click Install to continue with the "
                            "installation.\" [Install, Cancel]"),
              std::string::npos)
        << there[0];
    // The engine's window, shown but of no size, is on no one's screen: never told.
    EXPECT_EQ(Starting(out, "(TApplication)").size(), 0u) << All(out);
    EXPECT_EQ(Starting(out, "(TLine").size(), 0u) << All(out);
    const auto named = Starting(out, "waiting for a person: ");
    ASSERT_EQ(named.size(), 1u) << All(out);
    EXPECT_NE(named[0].find("the hidden window \"Setup - Demo\" (TWizardForm) of SETUP.EXE"),
              std::string::npos)
        << named[0];
    EXPECT_NE(named[0].find("[Install, Cancel]; it is hidden: no one at this machine can see it, "
                            "and an unattended run will not go on"),
              std::string::npos)
        << named[0];
    // Named the set time after the wizard was there, as a shown window is: the second a hidden
    // window must stay before it is told is within that time, not added to it.
    const double started = std::stod(Starting(out, "started SETUP.EXE (pid ").at(0).substr(1));
    const double namedAt = std::stod(named[0].substr(1));
    EXPECT_LE(namedAt - started, 5.0 + 0.1 + 0.01) << All(out);
    EXPECT_GE(namedAt - started, 5.0) << All(out);
    const auto summary = Summary(out);
    ASSERT_GE(summary.size(), 2u) << All(out);
    EXPECT_EQ(summary[1].rfind("summary: a hidden window waited for a person: \"Setup - Demo\" "
                               "(TWizardForm) of SETUP.EXE (pid ",
                               0),
              0u)
        << All(out);
    // Given the silent switches, it still waited: the summary says what that means, and what to do.
    ASSERT_GE(summary.size(), 3u) << All(out);
    EXPECT_EQ(summary[2].rfind("summary: the installer was given the silent switches (the launcher "
                               "said \"starting \"C:\\pkg\\Setup.exe\" -s -f2\"c:\\csb.log\"\") and "
                               "still waited for a person: it does not take them as silent. The "
                               "launcher's switches are fixed: put a wrapper named Setup.exe",
                               0),
              0u)
        << All(out);
}

// A trace stopped while a window waits for a person says so in its summary: the deployment it
// watched is not over.
TEST(ChainWatch, ATraceStoppedWhileAWindowWaitsSaysSo) {
    Chain chain({Box("Setup", "Click Next to install", SimulatedPrograms::kForever)});
    auto windows = chain.Start();
    windows->interruptAtMs = 8000;

    // Without -s, the installer got no silent switch to ignore.
    RunCheck(*windows, {"trace", "--person-wait", "3", "--", CheckMachine::kLauncher});

    const auto summary = Summary(windows->out);
    ASSERT_GE(summary.size(), 2u) << All(windows->out);
    EXPECT_EQ(summary[1].rfind("summary: a window waited for a person: \"Setup\" (#32770) of "
                               "SETUP.EXE (pid ",
                               0),
              0u)
        << All(windows->out);
    EXPECT_NE(summary[1].find(", still there when the trace was stopped (8."), std::string::npos)
        << summary[1];
    EXPECT_EQ(Starting(windows->out, "silent switches").size(), 0u) << All(windows->out);
}

// A window is made hidden, with every button it might need and no caption, and shows once it is
// whole: it is told and named as it shows, never by how it was being made.
TEST(ChainWatch, AWindowIsToldAsItShowsNotAsItWasMade) {
    Step box;
    box.kind = Step::Kind::window;
    box.text = "Demo Setup";
    box.detail = "#32770";
    box.message = "Click OK to install the demo.";
    box.buttons = {"OK"};
    box.madeForMs = 500;
    Chain chain({box, Sleep(9000)});

    const std::vector<std::string> out = chain.Trace({"--person-wait", "3"});

    EXPECT_EQ(Starting(out, "hidden").size(), 0u) << All(out);
    EXPECT_EQ(Starting(out, "Abort").size(), 0u) << All(out);
    const auto named = Starting(out, "waiting for a person: the window \"Demo Setup\" (#32770)");
    ASSERT_EQ(named.size(), 1u) << All(out);
    EXPECT_NE(named[0].find("it says \"Click OK to install the demo.\" [OK]"), std::string::npos)
        << named[0];
}

// Trying an installer on a test machine, a packager can have the run ended once a window of its
// chain waits for a person: the launcher and everything it started end, the summary says why, and
// the exit code is the option's own.
TEST(ChainWatch, EndIfWaitingEndsTheWholeChainWithItsOwnExitCode) {
    Chain chain({Start("engine.tmp", "engine"), Box("Setup", "Click Next", SimulatedPrograms::kForever)});
    chain.programs.images["engine"] = Steps({Sleep(SimulatedPrograms::kForever)});
    auto windows = chain.Start();

    const int code = RunCheck(*windows, {"trace", "--person-wait", "3", "--end-if-waiting", "--",
                                         CheckMachine::kLauncher, "-s"});

    EXPECT_EQ(code, check::kExitEndedWaiting) << All(windows->out);
    EXPECT_EQ(Starting(windows->out, "ended: a window of the chain waited for a person").size(), 1u)
        << All(windows->out);
    const auto summary = Summary(windows->out);
    ASSERT_GE(summary.size(), 2u) << All(windows->out);
    EXPECT_NE(summary[1].find(", still there when the trace was stopped ("), std::string::npos)
        << summary[1];
    EXPECT_EQ(chain.Running(), std::vector<std::string>{}) << "the chain ended with the run";
    EXPECT_LT(chain.machine.nowMs, 10000u);
}

// A window of the chain still there when the launcher ended (its program outlived the marker) is
// the summary's verdict, "still there at the end", with when it was first seen.
TEST(ChainWatch, AWindowStillThereAtTheEndIsTheVerdict) {
    Chain chain({Start("engine.exe", "engine"), Sleep(200)});
    chain.programs.images["engine"] = Steps({Box("Setup", "Click Next", SimulatedPrograms::kForever)});

    const std::vector<std::string> out = chain.Trace({"--person-wait", "1"});

    const auto summary = Summary(out);
    ASSERT_GE(summary.size(), 2u) << All(out);
    EXPECT_EQ(summary[1].rfind("summary: a window waited for a person: \"Setup\" (#32770) of "
                               "ENGINE.EXE (pid ",
                               0),
              0u)
        << All(out);
    EXPECT_NE(summary[1].find(", first seen at "), std::string::npos) << summary[1];
    EXPECT_NE(summary[1].find(", still there at the end; it says \"Click Next\""),
              std::string::npos)
        << summary[1];
    EXPECT_EQ(Starting(out, "the launcher waited for every process the run started").size(), 0u)
        << All(out);
}

// Without --person-wait, a window is named the default 30 s after the chain went idle, not
// sooner.
TEST(ChainWatch, TheDefaultWaitBeforeAWindowIsNamedIsThirtySeconds) {
    Chain chain({Box("Setup", "Click Next", 40000)});

    const std::vector<std::string> out = chain.Trace();

    const auto named = Starting(out, "waiting for a person: the window \"Setup\" (#32770)");
    ASSERT_EQ(named.size(), 1u) << All(out);
    const auto shown = Shows(out, "window \"Setup\" (#32770) of SETUP.EXE");
    ASSERT_EQ(shown.size(), 1u) << All(out);
    const double waited = std::stod(named[0].substr(1)) - std::stod(shown[0].substr(1));
    EXPECT_GE(waited, 30.0) << All(out);
    EXPECT_LE(waited, 30.0 + 0.1 + 0.01) << All(out);
}

// A window on the screen with nothing to press (a progress window, a splash) asks nothing of
// anyone: told as it shows, never named as waiting for a person.
TEST(ChainWatch, AWindowWithNothingToPressIsNeverNamed) {
    Step splash;
    splash.kind = Step::Kind::window;
    splash.text = "Please wait";
    splash.detail = "SplashWindow";
    splash.message = "Preparing the installation";
    Chain chain({splash, Sleep(12000)});

    const std::vector<std::string> out = chain.Trace({"--person-wait", "3"});

    EXPECT_EQ(Shows(out, "window \"Please wait\" (SplashWindow) of SETUP.EXE").size(), 1u)
        << All(out);
    EXPECT_EQ(Starting(out, "waiting for a person").size(), 0u) << All(out);
}

// Where Windows refuses to tie the chain to the trace (an outer job that forbids it, before
// Windows 8), --end-if-waiting says that what the launcher started runs on, and to end it by
// hand.
TEST(ChainWatch, EndIfWaitingSaysWhatRunsOnWhereTheTieIsRefused) {
    Chain chain({Box("Setup", "Click Next", SimulatedPrograms::kForever)});
    auto windows = chain.Start();
    windows->outerJob = SimulatedCheckWindows::OuterJob::forbidsBreakaway;

    RunCheck(*windows, {"trace", "--person-wait", "3", "--end-if-waiting", "--",
                        CheckMachine::kLauncher, "-s"});

    EXPECT_EQ(Starting(windows->out, "launchcheck: Windows refused to tie the launcher's chain to "
                                     "this trace (Windows error 5: Access is denied): what the "
                                     "launcher started runs on; end it by hand")
                  .size(),
              1u)
        << All(windows->out);
}

// A window's text is told to a readable length: a wizard's page may hold a whole licence.
TEST(ChainWatch, ALongWindowTextIsToldToAReadableLength) {
    const std::string licence = "Licence. " + std::string(1000, 'x');
    Chain chain({Box("Setup", licence, 2000)});

    const std::vector<std::string> out = chain.Trace();

    const auto shown = Shows(out, "window \"Setup\" (#32770) of SETUP.EXE");
    ASSERT_EQ(shown.size(), 1u) << All(out);
    EXPECT_NE(shown[0].find(": \"" + licence.substr(0, 240) + "...\" [OK]"), std::string::npos)
        << shown[0];
}

}  // namespace
