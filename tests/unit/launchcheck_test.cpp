// launchcheck's tracer and self-test on a scripted Windows: what the debugger loop does with each
// event and with a request to stop, and what the self-test puts back whatever happens.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "check/launchcheck_app.h"
#include "check/selftest.h"
#include "check/sha256.h"
#include "check/tracer.h"

namespace {

using check::DebugEvent;

// A Windows for launchcheck, scripted per test: files, processes, and the debugged program's
// events; it records how each event was continued and what was ended or let go.
class ScriptedCheckWindows final : public check::CheckWindows {
public:
    check::MachineVersion machine{5, 1, 2600, 1, false};
    bool elevated = true;
    std::vector<check::RunningProcess> processes;
    std::map<std::string, std::string> files;
    std::deque<DebugEvent> events;
    std::uint32_t startError = 0;
    int stopAfterPolls = -1;  // asks to stop once this many polls found no event
    std::vector<bool> continued;  // handled, per event
    bool detached = false;
    bool terminated = false;
    std::vector<std::string> out, err;
    std::vector<std::string> started;
    // What the stand-in installer logs beside the launcher once it is started, and the processes
    // that run from then on.
    std::string setupLogOnStart;
    std::optional<std::vector<check::RunningProcess>> processesAfterStart;
    std::vector<std::uint32_t> endedPids;  // processes ended by their identifier

    check::MachineVersion ReadMachine() override { return machine; }
    bool IsElevated() override { return elevated; }
    std::vector<check::RunningProcess> Processes() override { return processes; }
    std::uint64_t TickMs() override { return tick_ += 10; }
    std::string LocalTime() override { return "2026-12-16 03:00:00"; }
    void Sleep(std::uint32_t milliseconds) override { tick_ += milliseconds; }
    std::uint32_t StartDebugged(const std::string& commandLine, const std::string&) override {
        started.push_back(commandLine);
        if (!setupLogOnStart.empty()) {
            const std::string launcher = commandLine.substr(1, commandLine.find('"', 1) - 1);
            files[launcher.substr(0, launcher.rfind('\\') + 1) + "setup-log.txt"] = setupLogOnStart;
        }
        if (processesAfterStart) processes = *processesAfterStart;
        return startError;
    }
    bool NextDebugEvent(DebugEvent& event, std::uint32_t) override {
        if (events.empty()) {
            ++polls_;
            return false;
        }
        event = events.front();
        events.pop_front();
        return true;
    }
    void ContinueDebugEvent(bool handled) override { continued.push_back(handled); }
    bool Detach() override { return detached = true; }
    bool TerminateDebugged() override { return terminated = true; }
    bool Terminate(std::uint32_t pid) override {
        endedPids.push_back(pid);
        for (auto at = processes.begin(); at != processes.end(); ++at) {
            if (at->pid == pid) {
                processes.erase(at);
                return true;
            }
        }
        return false;
    }
    bool StopRequested() override { return stopAfterPolls >= 0 && polls_ >= stopAfterPolls; }
    std::optional<std::string> ReadFile(const std::string& path) override {
        const auto found = files.find(path);
        if (found == files.end()) return std::nullopt;
        return found->second;
    }
    bool WriteFile(const std::string& path, const std::string& bytes, bool append) override {
        files[path] = (append ? files[path] : "") + bytes;
        return true;
    }
    bool RemoveFile(const std::string& path) override { return files.erase(path) != 0; }
    bool FileExists(const std::string& path) override { return files.count(path) != 0; }
    std::optional<double> LastWriteSeconds(const std::string& path) override {
        if (!FileExists(path)) return std::nullopt;
        return 1000.0;
    }
    double NowSeconds() override { return 1000.0; }
    bool CreateFolder(const std::string& path) override { return folders_.insert(path).second; }
    bool RemoveFolder(const std::string& path) override {
        for (auto at = files.begin(); at != files.end();) {
            at = at->first.compare(0, path.size(), path) == 0 ? files.erase(at) : std::next(at);
        }
        return folders_.erase(path) != 0;
    }
    std::string TempFolder() override { return "C:\\Temp\\"; }
    std::string ProgramPath() override { return "C:\\pkg\\launchcheck.exe"; }
    bool WriteStandInInstaller(const std::string& path) override {
        return WriteFile(path, "stand-in", false);
    }
    std::string FileVersion(const std::string&) override { return "1.5.0.0"; }
    bool WindowShown(const std::string&) override { return false; }
    void Out(const std::string& line) override { out.push_back(line); }
    void Err(const std::string& line) override { err.push_back(line); }

    const std::set<std::string>& Folders() const { return folders_; }

private:
    std::uint64_t tick_ = 0;
    int polls_ = 0;
    std::set<std::string> folders_;
};

DebugEvent Output(const std::string& text) {
    DebugEvent event;
    event.kind = DebugEvent::Kind::outputString;
    event.text = text;
    return event;
}

DebugEvent Exception(std::uint32_t code, bool firstChance) {
    DebugEvent event;
    event.kind = DebugEvent::Kind::exception;
    event.code = code;
    event.address = 0x401234;
    event.firstChance = firstChance;
    return event;
}

DebugEvent Exit(std::uint32_t code) {
    DebugEvent event;
    event.kind = DebugEvent::Kind::exitProcess;
    event.code = code;
    return event;
}

// The loader's breakpoint is the debugger's own; every other exception goes back to the program,
// so that it handles it, or ends of it, as it would without a debugger.
TEST(Trace, KeepsTheLaunchersLinesAndLetsTheProgramHandleItsExceptions) {
    ScriptedCheckWindows windows;
    windows.events = {Exception(0x80000003, true), Output("launch: kind 5 starts\n"),
                      Output("another program's line\n"), Exception(0xC0000005, true),
                      Exception(0xC0000005, false), Exit(0xC0000005)};
    std::vector<std::string> printed;
    const check::TraceResult result = check::Trace(
        windows, "launch.exe -s", "", [&](const std::string& line) { printed.push_back(line); });

    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_EQ(result.lines[0].text, "kind 5 starts");
    EXPECT_EQ(windows.continued, (std::vector<bool>{true, true, true, false, false, true}));
    EXPECT_EQ(result.exitCode, 0xC0000005u);
    EXPECT_EQ(result.crash, "c0000005 STATUS_ACCESS_VIOLATION at 0x00401234");
    ASSERT_EQ(printed.size(), 5u);
    EXPECT_NE(printed[2].find("first-chance exception c0000005 STATUS_ACCESS_VIOLATION"),
              std::string::npos);
    EXPECT_NE(printed[3].find("second-chance exception c0000005"), std::string::npos);
    EXPECT_NE(printed[4].find("ended with exit code c0000005 STATUS_ACCESS_VIOLATION"),
              std::string::npos);
    EXPECT_FALSE(windows.detached);
}

// A traced deployment goes on alone when the trace is stopped; the self-test's own run is ended.
TEST(Trace, AStopLetsTheLauncherGoOrEndsItAsAsked) {
    for (const check::OnStop onStop : {check::OnStop::detach, check::OnStop::terminate}) {
        ScriptedCheckWindows windows;
        windows.events = {Output("launch: pass 1: waiting for SETUP.EXE (pid 8)\n")};
        windows.stopAfterPolls = 3;
        const check::TraceResult result =
            check::Trace(windows, "launch.exe", "", [](const std::string&) {}, onStop);
        const bool detach = onStop == check::OnStop::detach;
        EXPECT_EQ(windows.detached, detach);
        EXPECT_EQ(windows.terminated, !detach);
        EXPECT_EQ(result.detached, detach);
        EXPECT_FALSE(result.exitCode.has_value());
    }
}

TEST(TraceCommand, ALauncherThatCannotStartIsToldWithItsErrorAndExitCode3) {
    ScriptedCheckWindows windows;
    windows.startError = 740;
    EXPECT_EQ(check::RunLaunchCheck(windows, {"trace", "--", "C:\\pkg\\launch.exe", "-s"}),
              check::kExitCannotStart);
    ASSERT_EQ(windows.err.size(), 1u);
    EXPECT_NE(windows.err[0].find("Windows error 740: the launcher asks for an administrator"),
              std::string::npos);
}

TEST(TraceCommand, LogsAHeaderAndEveryLineWithWindowsLineEnds) {
    ScriptedCheckWindows windows;
    windows.files["C:\\pkg\\launch.exe"] = "MZ";
    windows.events = {Output("launch: marker written\n"), Exit(0)};
    EXPECT_EQ(check::RunLaunchCheck(windows, {"trace", "--log", "C:\\t.log", "--",
                                              "C:\\pkg\\launch.exe", "-s"}),
              0);
    const std::string log = windows.files["C:\\t.log"];
    EXPECT_EQ(log.rfind("launchcheck trace, 2026-12-16 03:00:00\r\n", 0), 0u) << log;
    EXPECT_NE(log.find("launcher: C:\\pkg\\launch.exe, version 1.5.0.0, SHA-256 " +
                       check::Sha256Hex("MZ") + "\r\ncommand line: C:\\pkg\\launch.exe -s\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("launch: marker written\r\n"), std::string::npos);
}

TEST(Usage, AWrongCommandLineIsToldWithExitCode2) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"check"}, {"trace", "C:\\launch.exe"}, {"selftest", "-x"}}) {
        ScriptedCheckWindows windows;
        EXPECT_EQ(check::RunLaunchCheck(windows, arguments), check::kExitUsage);
        EXPECT_EQ(windows.err.size(), 1u);
    }
}

const char kMarkerPath[] = "c:\\csb.log";

// Whatever happens to the run, the packager's c:\csb.log comes back as it was, or goes again
// when there was none, and the self-test's folder is gone.
TEST(SelfTest, PutsTheMarkerFileBackWhateverHappens) {
    struct Case {
        const char* name;
        std::deque<DebugEvent> events;
        int stopAfterPolls;
        int exitCode;
    };
    const Case cases[] = {
        {"a crash", {Exception(0xC0000005, false), Exit(0xC0000005)}, -1, check::kSelfTestFailed},
        {"stopped", {}, 2, check::kSelfTestCouldNotRun},
        {"a run that wrote the marker", {Output("launch: marker written\n"), Exit(0)}, -1,
         check::kSelfTestFailed},
    };
    for (const Case& c : cases) {
        for (const bool existed : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (existed ? ", a log there" : ", no log"));
            ScriptedCheckWindows windows;
            windows.files["C:\\pkg\\launch.exe"] = "MZ";
            if (existed) windows.files[kMarkerPath] = std::string("packager\0log", 12);
            windows.events = c.events;
            windows.stopAfterPolls = c.stopAfterPolls;

            EXPECT_EQ(check::SelfTest(windows, {}), c.exitCode);

            EXPECT_EQ(windows.files.count(kMarkerPath), existed ? 1u : 0u);
            if (existed) {
                EXPECT_EQ(windows.files[kMarkerPath], std::string("packager\0log", 12));
            }
            EXPECT_TRUE(windows.Folders().empty());
            ASSERT_EQ(windows.started.size(), 1u);
            EXPECT_EQ(windows.started[0].find("\"C:\\Temp\\launchcheck-"), 0u);
        }
    }
}

// The launcher would wait for installer processes that run already, and the machine may be in the
// middle of an installation: nothing is started and nothing is touched.
TEST(SelfTest, RefusesWhileInstallerProcessesRunAndNamesThem) {
    ScriptedCheckWindows windows;
    windows.files["C:\\pkg\\launch.exe"] = "MZ";
    windows.files[kMarkerPath] = "log";
    windows.processes = {{"explorer.exe", 4}, {"SeTuP.exe", 8}, {"_is1.TMP", 12}};
    EXPECT_EQ(check::SelfTest(windows, {}), check::kSelfTestCouldNotRun);
    ASSERT_EQ(windows.err.size(), 1u);
    EXPECT_NE(windows.err[0].find("SeTuP.exe (pid 8), _is1.TMP (pid 12)"), std::string::npos);
    EXPECT_TRUE(windows.started.empty());
    EXPECT_TRUE(windows.Folders().empty());
    EXPECT_EQ(windows.files[kMarkerPath], "log");
}

// What of the stand-in chain still runs is ended before its folder goes, and nothing else: an
// identifier from its log that Windows has given to another program meanwhile is left alone.
TEST(SelfTest, EndsOnlyTheStandInChainThatStillRuns) {
    ScriptedCheckWindows windows;
    windows.files["C:\\pkg\\launch.exe"] = "MZ";
    windows.setupLogOnStart =
        "command line: Setup.exe\r\nshow window: 0\r\nprocess id: 200\r\n"
        "command line: setup-helper.tmp\r\nshow window: none\r\nprocess id: 208\r\n";
    windows.processesAfterStart = std::vector<check::RunningProcess>{
        {"explorer.exe", 4}, {"notepad.exe", 200}, {"setup-helper.tmp", 208}};
    windows.events = {Exit(0)};

    check::SelfTest(windows, {});

    EXPECT_EQ(windows.endedPids, std::vector<std::uint32_t>{208});
    EXPECT_TRUE(windows.Folders().empty());
}

TEST(SelfTest, WithoutTheRightsTheLauncherNeedsItSaysSoBeforeStartingAnything) {
    ScriptedCheckWindows windows;
    windows.machine = {6, 0, 6002, 1, false};
    windows.elevated = false;
    windows.files["C:\\pkg\\launch.exe"] = "MZ";
    EXPECT_EQ(check::SelfTest(windows, {}), check::kSelfTestCouldNotRun);
    ASSERT_EQ(windows.err.size(), 1u);
    EXPECT_NE(windows.err[0].find("elevated"), std::string::npos);
    EXPECT_TRUE(windows.started.empty());
    EXPECT_FALSE(windows.files.count(kMarkerPath));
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
