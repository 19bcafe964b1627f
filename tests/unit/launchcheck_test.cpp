// launchcheck's trace and its command line on a simulated machine: what the debugger loop does
// with each event and with a request to stop, what the trace logs and how a log ends, and what a
// wrong command line is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/launchcheck_app.h"
#include "check/selftest/selftest.h"
#include "check/common/sha256.h"
#include "check/trace/tracer.h"
#include "check_machine.h"

namespace {

using check_programs::Fault;
using Step = SimulatedPrograms::Step;

Step Output(const std::string& text) {
    Step step;
    step.kind = Step::Kind::output;
    step.text = text;
    return step;
}

Step Raise(std::uint32_t code, bool handledByProgram) {
    Step step;
    step.kind = Step::Kind::raise;
    step.code = code;
    step.handledByProgram = handledByProgram;
    return step;
}

std::vector<std::string> Continued(const SimulatedCheckWindows& windows) {
    std::vector<std::string> continued;
    for (const std::string& act : windows.acts) {
        if (act.rfind("ContinueDebugEvent ", 0) == 0) continued.push_back(act.substr(19));
    }
    return continued;
}

// The loader's breakpoint is the debugger's own; every other exception goes back to the program,
// so that it handles it, or ends of it, as it would without a debugger.
TEST(Trace, KeepsTheLaunchersLinesAndLetsTheProgramHandleItsExceptions) {
    CheckMachine m;
    m.programs.images["noisy"] = [](const SimulatedPrograms::Start&) {
        return std::deque<Step>{Output("launch: kind 5 starts\n"),
                                Output("another program's line\n"), Raise(0xC0000005, true),
                                Raise(0xC0000005, false)};
    };
    m.machine.FileAt("C:\\pkg\\noisy.exe").bytes = "noisy";
    auto windows = m.Start();
    std::vector<std::string> printed;

    const check::TraceResult result =
        check::Trace(*windows, "C:\\pkg\\noisy.exe", "noisy.exe -s",
                     [&](const std::string& line) { printed.push_back(line); }, {});

    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_EQ(result.lines[0].text, "kind 5 starts");
    // Creation, two libraries, the loader's breakpoint, two lines: handled; the handled fault once
    // not handled, the other first and second chance not handled; the end.
    EXPECT_EQ(Continued(*windows),
              (std::vector<std::string>{"handled", "handled", "handled", "handled", "handled",
                                        "handled", "not handled", "not handled", "not handled",
                                        "handled"}));
    EXPECT_EQ(result.end, check::TraceEnd::exited);
    EXPECT_EQ(result.exitCode, 0xC0000005u);
    EXPECT_EQ(result.crash, "c0000005 STATUS_ACCESS_VIOLATION at 0x00401000");
    ASSERT_EQ(printed.size(), 6u);
    EXPECT_EQ(printed[2].substr(11), "first-chance exception c0000005 STATUS_ACCESS_VIOLATION at 0x00401000");
    EXPECT_EQ(printed[4].substr(11), "second-chance exception c0000005 STATUS_ACCESS_VIOLATION at 0x00401000");
    EXPECT_EQ(printed[5].substr(11), "the launcher ended with exit code c0000005 STATUS_ACCESS_VIOLATION");
}

// An exception the program handles itself is seen first chance only, and is no crash: the program
// ends as it would have.
TEST(Trace, AnExceptionTheProgramHandlesIsNoCrash) {
    CheckMachine m;
    m.programs.images["careful"] = [](const SimulatedPrograms::Start&) {
        return std::deque<Step>{Raise(0xC0000005, true), Output("launch: still here\n")};
    };
    m.machine.FileAt("C:\\pkg\\careful.exe").bytes = "careful";
    auto windows = m.Start();

    const check::TraceResult result = check::Trace(*windows, "C:\\pkg\\careful.exe",
                                                   "careful.exe", [](const std::string&) {}, {});

    EXPECT_EQ(result.end, check::TraceEnd::exited);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.crash, "");
}

// A traced deployment goes on alone when the trace is stopped; the self-test's own run is ended,
// and its file let go of, so that its folder can go at once. Windows 2000 cannot let go.
TEST(Trace, AStopLetsTheLauncherGoOrEndsItAsAsked) {
    struct Case {
        const char* name;
        platform::MachineVersion version;
        check::OnStop onStop;
        check::TraceEnd end;
        const char* said;
    };
    const Case cases[] = {
        {"XP, go on", {5, 1, 2600, 1, false}, check::OnStop::detach, check::TraceEnd::detached,
         "trace stopped: the launcher goes on alone"},
        {"XP, end", {5, 1, 2600, 1, false}, check::OnStop::end, check::TraceEnd::ended,
         "stopped: the launcher was ended"},
        {"2000, go on", {5, 0, 2195, 1, false}, check::OnStop::detach, check::TraceEnd::ended,
         "trace stopped: Windows could not let go of the launcher (Windows error 127), which ends "
         "with it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckMachine m(c.version);
        m.machine.FileAt("C:\\pkg\\Setup.exe").bytes = check_programs::kStandInImage;
        m.machine.FileAt("C:\\pkg\\chain.txt").bytes = "3000";
        auto windows = m.Start();
        windows->interruptAtMs = 2500;
        std::vector<std::string> printed;
        check::TraceOptions options;
        options.onStop = c.onStop;

        const check::TraceResult result = check::Trace(
            *windows, CheckMachine::kLauncher, "\"C:\\pkg\\launch.exe\" -s",
            [&](const std::string& line) { printed.push_back(line); }, options);

        EXPECT_EQ(result.end, c.end);
        EXPECT_FALSE(result.exitCode.has_value());
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.back().substr(11), c.said);
        const bool ended = c.end == check::TraceEnd::ended && c.onStop == check::OnStop::end;
        if (ended) {
            EXPECT_EQ(windows->RemoveFile(CheckMachine::kLauncher), 0u)
                << "Windows still holds the ended launcher's file";
        }
        RunCheck(*windows, {"--help"});
        m.programs.RunUntil(m.machine.nowMs + 10000);
        const bool markerWritten = m.machine.HasFile(CheckMachine::kMarker);
        EXPECT_EQ(markerWritten, c.end == check::TraceEnd::detached)
            << "a launcher let go finishes alone; one ended or ending with launchcheck does not";
    }
}

TEST(TraceCommand, ALauncherThatCannotStartIsToldWithItsErrorInTheLogToo) {
    struct Case {
        const char* name;
        const char* launcher;
        platform::WinError refused;
        const char* error;
    };
    const Case cases[] = {
        {"missing", "C:\\pkg\\missing.exe", 0, "Windows error 2: The system cannot find the file specified): the launcher is not there"},
        {"asks for an administrator", CheckMachine::kLauncher, 740,
         "Windows error 740: The requested operation requires elevation): the launcher asks for "
         "an administrator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckMachine m;
        auto windows = m.Start();
        const platform::WinError refused = c.refused;
        windows->refuse = [refused](const std::string& act) {
            return act.rfind("StartDebugged", 0) == 0 ? refused : 0;
        };

        EXPECT_EQ(RunCheck(*windows, {"trace", "--log", "C:\\t.log", "--", c.launcher, "-s"}),
                  check::kExitCannotStart);

        ASSERT_EQ(windows->err.size(), 1u) << Printed(*windows);
        EXPECT_NE(windows->err[0].find(c.error), std::string::npos) << windows->err[0];
        const std::string log = m.machine.FileAt("C:\\t.log").bytes;
        EXPECT_NE(log.find(windows->err[0] + "\r\n"), std::string::npos) << log;
        EXPECT_EQ(log.substr(log.size() - 48), "trace ended: the launcher could not be started\r\n");
    }
}

// The header, every line with Windows line ends, and the end of a complete trace, after what the
// log held before.
TEST(TraceCommand, AppendsAHeaderEveryLineAndTheEndToTheLog) {
    CheckMachine m;
    m.machine.FileAt("C:\\t.log").bytes = "an earlier trace\r\n";
    auto windows = m.Start();
    windows->fileVersions["c:\\pkg\\launch.exe"] = "1.6.0.0";
    windows->fileVersions["c:\\pkg\\launchcheck.exe"] = "1.8.0.0";

    EXPECT_EQ(RunCheck(*windows, {"trace", "--log", "C:\\t.log", "--", CheckMachine::kLauncher,
                                  "-s"}),
              0)
        << Printed(*windows);

    const std::string log = m.machine.FileAt("C:\\t.log").bytes;
    EXPECT_EQ(log.rfind("an earlier trace\r\nlaunchcheck trace, 2026-12-16 00:00:00\r\n", 0), 0u)
        << log;
    // launchcheck itself and the machine's Windows, then the launcher.
    EXPECT_NE(log.find("\r\nlaunchcheck: C:\\pkg\\launchcheck.exe, version 1.8.0.0, SHA-256 " +
                       check::Sha256Hex("launchcheck") +
                       "\r\nWindows: Windows 5.1 (build 2600), workstation, no WOW64"
                       "\r\nlauncher: C:\\pkg\\launch.exe, version 1.6.0.0, SHA-256 " +
                       check::Sha256Hex(check_programs::kLauncherImage) +
                       "\r\ncommand line: C:\\pkg\\launch.exe -s\r\n"
                       "A complete trace ends with a line that begins \"trace ended: \"; a log "
                       "that stops before one was cut off.\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("  launch: marker written: 10 bytes at the start of c:\\csb.log\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.substr(log.rfind("\r\n", log.size() - 3) + 2),
              "trace ended: the launcher ended with exit code 0\r\n");
}

// A log that can no longer be written mid-trace (the disk full) is told once, and the trace and
// the launcher go on to their end: the log stops before its end line, and so reads as cut off.
TEST(TraceCommand, ALogThatCanNoLongerBeWrittenIsToldOnce) {
    CheckMachine m;
    auto windows = m.Start();
    int appends = 0;
    windows->refuse = [&appends](const std::string& act) -> platform::WinError {
        return act == "AppendFile C:\\t.log" && ++appends > 3 ? 112 : 0;
    };

    EXPECT_EQ(RunCheck(*windows, {"trace", "--log", "C:\\t.log", "--", CheckMachine::kLauncher,
                                  "-s"}),
              0)
        << Printed(*windows);

    ASSERT_EQ(windows->err.size(), 1u) << Printed(*windows);
    EXPECT_EQ(windows->err[0].rfind("launchcheck: the log C:\\t.log can no longer be written "
                                    "(Windows error 112",
                                    0),
              0u)
        << windows->err[0];
    EXPECT_EQ(m.machine.FileAt("C:\\t.log").bytes.find("\r\ntrace ended: "), std::string::npos);
}

// Killed, the trace leaves every line it printed in the log, and no end: a log that reads as cut
// off.
TEST(TraceCommand, AKilledTraceLeavesALogWithoutItsEnd) {
    CheckMachine m;
    m.machine.FileAt("C:\\pkg\\Setup.exe").bytes = check_programs::kStandInImage;
    m.machine.FileAt("C:\\pkg\\chain.txt").bytes = "3000";
    auto windows = m.Start();
    windows->killAtMs = 1500;

    RunCheck(*windows, {"trace", "--log", "C:\\t.log", "--", CheckMachine::kLauncher, "-s"});

    const std::string log = m.machine.FileAt("C:\\t.log").bytes;
    EXPECT_NE(log.find("launch: pass 1: waiting for SETUP-HELPER.TMP"), std::string::npos) << log;
    EXPECT_EQ(log.find("trace ended: "), log.find("\"trace ended: \"") + 1) << log;
}

// The launcher a relative path names is the one in the current folder (the deployment job's),
// not the one beside launchcheck, which Windows would look at first: it is started by its full
// path, and that is the file the header names.
TEST(TraceCommand, RunsAndLogsTheLauncherOfTheCurrentFolder) {
    CheckMachine m;
    m.programs.images["job's launcher"] = check_programs::Launcher(m.version);
    m.machine.FileAt("C:\\job\\launch.exe").bytes = "job's launcher";
    auto windows = m.Start();
    windows->currentFolder = "C:\\job";

    EXPECT_EQ(RunCheck(*windows, {"trace", "--log", "C:\\t.log", "--", "launch.exe", "-s"}), 0)
        << Printed(*windows);

    EXPECT_NE(std::find(windows->acts.begin(), windows->acts.end(),
                        "StartDebugged C:\\job\\launch.exe -s"),
              windows->acts.end());
    const std::string log = m.machine.FileAt("C:\\t.log").bytes;
    EXPECT_NE(log.find("launcher: C:\\job\\launch.exe, version none (no version resource), "
                       "SHA-256 " + check::Sha256Hex("job's launcher")),
              std::string::npos)
        << log;
}

TEST(TraceCommand, AStoppedTraceSaysSoInItsLogAndEndsWith4) {
    CheckMachine m;
    auto windows = m.Start();
    windows->interruptAtMs = 1000;

    EXPECT_EQ(RunCheck(*windows, {"trace", "--log", "C:\\t.log", "--", CheckMachine::kLauncher}),
              check::kExitTraceStopped);

    const std::string log = m.machine.FileAt("C:\\t.log").bytes;
    EXPECT_EQ(log.substr(log.rfind("trace ended: ")),
              "trace ended: stopped, and the launcher goes on alone\r\n");
}

// A wrong command line gets exit code 5, unlike a check that could not run, and one line that
// says what is wrong with it.
TEST(Usage, AWrongCommandLineIsToldWithWhatToDoAndExitCode5) {
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    const Case cases[] = {
        {{}, "say what to do: selftest or trace"},
        {{"check"}, "there is no command check"},
        {{"trace", "C:\\launch.exe"}, "put -- before the launcher's command line"},
        {{"trace"}, "put -- before the launcher's command line"},
        {{"trace", "--"}, "trace needs the launcher after --"},
        {{"trace", "--log"}, "--log needs a file name"},
        {{"trace", "--log", "--", "launch.exe"}, "--log needs a file name"},
        {{"trace", "--verbose", "--", "launch.exe"}, "trace does not know --verbose"},
        {{"trace", "--person-wait", "0", "--", "launch.exe"},
         "--person-wait needs a number of seconds, 1 "},
        {{"trace", "--person-wait", "86401", "--", "launch.exe"},
         "--person-wait needs a number of seconds, 1 "},
        {{"trace", "--person-wait", "--", "launch.exe"}, "--person-wait needs a number of seconds, 1 "},
        {{"selftest", "-x"}, "selftest does not know -x"},
        {{"selftest", "--report"}, "--report needs a file name"},
        {{"selftest", "--launcher", "--interactive"}, "--launcher needs the launcher's path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        CheckMachine m;
        auto windows = m.Start();
        EXPECT_EQ(RunCheck(*windows, c.arguments), check::kExitUsage);
        ASSERT_EQ(windows->err.size(), 1u) << Printed(*windows);
        EXPECT_EQ(windows->err[0].rfind(std::string("launchcheck: ") + c.says, 0), 0u)
            << windows->err[0];
        EXPECT_EQ(std::count_if(windows->acts.begin(), windows->acts.end(),
                                [](const std::string& act) {
                                    return act.rfind("StartDebugged", 0) == 0;
                                }),
                  0);
    }
}

// The documented ends of --person-wait's range are taken: the trace runs to the launcher's end.
TEST(Usage, PersonWaitTakesOneSecondToADay) {
    for (const char* seconds : {"1", "86400"}) {
        SCOPED_TRACE(seconds);
        CheckMachine m;
        auto windows = m.Start();
        EXPECT_EQ(RunCheck(*windows, {"trace", "--person-wait", seconds, "--", CheckMachine::kLauncher,
                                      "-s"}),
                  0)
            << Printed(*windows);
        EXPECT_EQ(windows->err, std::vector<std::string>{});
        ASSERT_FALSE(windows->out.empty());
        EXPECT_EQ(windows->out.back().rfind("summary: ", 0), 0u) << Printed(*windows);
    }
}

// Scripts act on these numbers, as the usage text and docs/deploying.md give them.
TEST(ExitCodes, AreTheDocumentedOnes) {
    EXPECT_EQ(check::kSelfTestPassed, 0);
    EXPECT_EQ(check::kSelfTestFailed, 1);
    EXPECT_EQ(check::kSelfTestCouldNotRun, 2);
    EXPECT_EQ(check::kExitCannotStart, 3);
    EXPECT_EQ(check::kExitTraceStopped, 4);
    EXPECT_EQ(check::kExitUsage, 5);
    EXPECT_EQ(check::kExitEndedWaiting, 6);
    for (const char* documented : {"0 every item passed", "1 an item failed",
                                   "2 the check could not run", "3 the launcher could not be started",
                                   "4 the trace was\n      stopped", "Exit code 5: the command line is wrong",
                                   "6 --end-if-waiting ended the run"}) {
        EXPECT_NE(std::string(check::kUsage).find(documented), std::string::npos) << documented;
    }
}

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(check::Sha256Hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(check::Sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(check::Sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
