#include "check/selftest.h"

#include <algorithm>

#include "check/judge.h"
#include "check/sha256.h"
#include "check/tracer.h"

namespace check {
namespace {

constexpr char kMarkerPath[] = "c:\\csb.log";
// The stand-in installer hands over to a helper that outlives it by this long: a few passes.
constexpr std::uint32_t kHelperLifetimeMs = 3000;
// What the self-test leaves in c:\csb.log for the launcher to mark: the bytes after the tenth
// must come through unchanged.
constexpr char kTestLog[] =
    "launchcheck test log: the launcher's marker replaces the first ten bytes, and these stay.\r\n";
// Windows 2000 is 5.0; 98 and Me (4.x) do not load a program of launchcheck's subsystem.
constexpr std::uint32_t kFirstMajorVersion = 5;
// How long a helper that the launcher did not wait for may still run before the folder goes, and
// how long the folder is then tried to be removed.
constexpr std::uint32_t kHelperGraceMs = kHelperLifetimeMs + 5000;
constexpr std::uint32_t kRemoveMs = 5000;

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    });
    return text;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('\\') + 1); }

// Puts c:\csb.log back as it was when it goes out of scope, whatever happened in between.
class SavedMarkerFile {
public:
    SavedMarkerFile(CheckWindows& windows, bool existed, std::string bytes)
        : windows_(windows), existed_(existed), bytes_(std::move(bytes)) {}
    SavedMarkerFile(const SavedMarkerFile&) = delete;
    SavedMarkerFile& operator=(const SavedMarkerFile&) = delete;
    ~SavedMarkerFile() {
        if (existed_) {
            windows_.WriteFile(kMarkerPath, bytes_, false);
        } else {
            windows_.RemoveFile(kMarkerPath);
        }
    }

private:
    CheckWindows& windows_;
    bool existed_;
    std::string bytes_;
};

// Removes the self-test's folder when it goes out of scope, once nothing of the stand-in chain
// runs from it any more.
class WorkFolder {
public:
    WorkFolder(CheckWindows& windows, std::string path) : windows_(windows), path_(std::move(path)) {}
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    ~WorkFolder() {
        // A helper the launcher did not wait for ends by itself, unless the check was stopped.
        const std::uint64_t until = windows_.TickMs() + kHelperGraceMs;
        while (!StandInsRunning().empty() && windows_.TickMs() < until &&
               !windows_.StopRequested()) {
            windows_.Sleep(100);
        }
        // What still runs is ended. A helper started a moment ago logs itself a moment later, and
        // the folder cannot go while a program runs from it: so again, until it is gone.
        const std::uint64_t removeUntil = windows_.TickMs() + kRemoveMs;
        for (;;) {
            for (const std::uint32_t pid : StandInsRunning()) windows_.Terminate(pid);
            if (windows_.RemoveFolder(path_) || windows_.TickMs() >= removeUntil) break;
            windows_.Sleep(100);
        }
    }
    const std::string& Path() const { return path_; }

private:
    // The processes of the stand-in chain that run now: logged in this folder, and still running
    // under the stand-in's names (an identifier alone may have been given to another program).
    std::vector<std::uint32_t> StandInsRunning() {
        std::vector<std::uint32_t> running;
        const std::vector<SetupStart> logged = ParseSetupLog(
            windows_.ReadFile(path_ + "setup-log.txt").value_or(std::string()));
        for (const RunningProcess& process : windows_.Processes()) {
            const std::string name = Upper(process.name);
            const bool standIn = name == "SETUP.EXE" || name == "SETUP-HELPER.TMP";
            for (const SetupStart& start : logged) {
                if (standIn && start.pid == process.pid) running.push_back(process.pid);
            }
        }
        return running;
    }

    CheckWindows& windows_;
    std::string path_;
};

int CouldNotRun(CheckWindows& windows, const std::string& why) {
    windows.Err("launchcheck: the self-test could not run: " + why);
    return kSelfTestCouldNotRun;
}

}  // namespace

std::vector<std::string> InstallerProcesses(CheckWindows& windows) {
    std::vector<std::string> found;
    for (const RunningProcess& process : windows.Processes()) {
        const std::string name = Upper(process.name);
        const bool tmp = name.size() >= 4 && name.compare(name.size() - 4, 4, ".TMP") == 0;
        if (tmp || name == "SETUP.EXE") {
            found.push_back(process.name + " (pid " + std::to_string(process.pid) + ")");
        }
    }
    return found;
}

namespace {

// One run of the launcher beside the stand-in chain, in a work folder of its own, and what it left.
struct Pass {
    RunRecord run;
    std::vector<std::string> traced;  // the trace as printed
    std::string setupLog;
    BoxesSeen boxes;                  // with watchBoxes: what the desktop showed
};

// Runs the launcher with the switches given and gathers the run; an empty answer, or why it could
// not run.
std::string RunPass(CheckWindows& windows, const MachineVersion& machine,
                    const std::string& launcherBytes, const std::string& switches,
                    bool watchBoxes, Pass& pass) {
    const std::string folderPath =
        windows.TempFolder() + "launchcheck-" + std::to_string(windows.TickMs()) + "\\";
    if (!windows.CreateFolder(folderPath)) return "the folder " + folderPath + " could not be made";
    const WorkFolder folder(windows, folderPath);
    if (!windows.WriteFile(folder.Path() + "launch.exe", launcherBytes, false) ||
        !windows.WriteStandInInstaller(folder.Path() + "Setup.exe") ||
        !windows.WriteFile(folder.Path() + "chain.txt", std::to_string(kHelperLifetimeMs), false) ||
        !windows.WriteFile(kMarkerPath, kTestLog, false)) {
        return "the launcher, the stand-in installer or the test log could not be written to " +
               folder.Path() + " and c:\\csb.log";
    }

    BoxesSeen& seen = pass.boxes;
    const auto watch = [&](double at) {
        const auto note = [&](const char* caption, std::optional<double>& shown,
                              std::optional<double>& closed) {
            const bool showing = windows.WindowShown(caption);
            if (showing && !shown) {
                shown = at;
                if (&shown == &seen.finishShownS) {
                    seen.helperEndedBeforeFinish = windows.FileExists(folder.Path() + "helper-done.txt");
                }
            }
            if (!showing && shown && !closed) closed = at;
        };
        note("Run", seen.runShownS, seen.runClosedS);
        note("msg", seen.finishShownS, seen.finishClosedS);
        if (!seen.installerStartedS && windows.FileExists(folder.Path() + "setup-log.txt")) {
            seen.installerStartedS = at;
        }
    };
    const double startedAt = windows.NowSeconds();
    const TraceResult trace =
        Trace(windows, "\"" + folder.Path() + "launch.exe\" " + switches, "",
              [&](const std::string& line) { pass.traced.push_back(line); }, OnStop::terminate,
              watchBoxes ? TracePoll(watch) : TracePoll());
    const double endedAt = windows.NowSeconds();
    if (trace.startError != 0) {
        return "the launcher could not be started: Windows error " +
               std::to_string(trace.startError) + ": " + StartFailureAdvice(trace.startError);
    }
    if (!trace.exitCode && trace.crash.empty()) {
        return "it was stopped before the launcher ended; c:\\csb.log is put back as it was";
    }

    RunRecord& run = pass.run;
    run.machine = machine;
    run.folder = folder.Path();
    run.trace = trace.lines;
    run.exitCode = trace.exitCode;
    run.crash = trace.crash;
    run.launcherEndedS = endedAt - startedAt;
    run.installersLeft = InstallerProcesses(windows);
    pass.setupLog = windows.ReadFile(folder.Path() + "setup-log.txt").value_or(std::string());
    run.starts = ParseSetupLog(pass.setupLog);
    // The helper's end: once the launcher has ended, a helper it did not wait for still runs.
    if (!run.starts.empty()) {
        const std::uint64_t until = windows.TickMs() + kHelperGraceMs;
        while (!windows.FileExists(folder.Path() + "helper-done.txt") && windows.TickMs() < until) {
            windows.Sleep(50);
        }
    }
    if (const auto helperDone = windows.LastWriteSeconds(folder.Path() + "helper-done.txt")) {
        run.helperEndedS = *helperDone - startedAt;
    }
    if (const auto written = windows.LastWriteSeconds(kMarkerPath)) {
        run.markerWrittenS = *written - startedAt;
    }
    run.logBefore = kTestLog;
    run.logAfter = windows.ReadFile(kMarkerPath);
    return std::string();
}

}  // namespace

int SelfTest(CheckWindows& windows, const SelfTestOptions& options) {
    const MachineVersion machine = windows.ReadMachine();
    if (machine.major < kFirstMajorVersion) {
        return CouldNotRun(windows, "launchcheck runs on Windows 2000 and later, and this is " +
                                        Describe(machine) + "; on 98 and Me the launcher starts "
                                        "no installer and only writes its marker");
    }
    const std::string launcher =
        options.launcher.empty() ? FolderOf(windows.ProgramPath()) + "launch.exe" : options.launcher;
    const std::optional<std::string> launcherBytes = windows.ReadFile(launcher);
    if (!launcherBytes) {
        return CouldNotRun(windows, "there is no launcher to read at " + launcher +
                                        ": put launch.exe beside launchcheck.exe, or name it "
                                        "with --launcher PATH");
    }
    // The launcher would wait for these, and the machine may be in the middle of an installation.
    const std::vector<std::string> running = InstallerProcesses(windows);
    if (!running.empty()) {
        std::string names;
        for (const std::string& process : running) names += (names.empty() ? "" : ", ") + process;
        return CouldNotRun(windows, "installer processes are running (" + names +
                                        "): the launcher would wait for them; try again once "
                                        "they have ended");
    }
    if (!windows.IsElevated()) {
        return CouldNotRun(windows, "the launcher asks Vista and later for an administrator, and "
                                    "this prompt is not elevated: run launchcheck from an "
                                    "elevated command prompt (Run as administrator)");
    }
    const bool existed = windows.FileExists(kMarkerPath);
    const std::optional<std::string> saved = windows.ReadFile(kMarkerPath);
    if (existed && !saved) {
        return CouldNotRun(windows, "c:\\csb.log cannot be read (another program may hold it), "
                                    "so it could not be put back afterwards");
    }
    const SavedMarkerFile restore(windows, existed, saved.value_or(std::string()));

    windows.Out("launchcheck: running " + launcher + " -s on " + Describe(machine) +
                "; this takes about ten seconds");
    Pass silent;
    if (const std::string why = RunPass(windows, machine, *launcherBytes, "-s", false, silent);
        !why.empty()) {
        return CouldNotRun(windows, why);
    }
    std::vector<Item> items = Judge(silent.run);
    Pass debug;
    if (options.interactive) {
        windows.Out("launchcheck: now in debug mode (-s -dbg). A box captioned \"Run\" shows the "
                    "installer's command line: close it with OK. A box captioned \"msg\" says "
                    "\"finish\" once the installer has ended: close it too.");
        if (const std::string why = RunPass(windows, machine, *launcherBytes, "-s -dbg", true, debug);
            !why.empty()) {
            return CouldNotRun(windows, why);
        }
        if (ExpectationFor(machine).startsInstaller) {
            for (Item& item : JudgeBoxes(debug.boxes, debug.run)) items.push_back(item);
        } else {
            items.push_back({"boxes", !debug.boxes.runShownS && !debug.boxes.finishShownS,
                             "this Windows starts no installer, so debug mode shows no box"});
        }
    }

    int failed = 0;
    std::string report = "launchcheck self-test, " + windows.LocalTime() + "\r\n" +
                         "Windows: " + Describe(machine) + "\r\n" + "launcher: " + launcher +
                         ", version " + windows.FileVersion(launcher) + ", SHA-256 " +
                         Sha256Hex(*launcherBytes) + "\r\n\r\n";
    for (const Item& item : items) {
        const std::string line =
            std::string(item.passed ? "PASS  " : "FAIL  ") + item.name + ": " + item.evidence;
        windows.Out(line);
        report += line + "\r\n";
        failed += item.passed ? 0 : 1;
    }
    const std::string verdict =
        failed == 0 ? "PASS: the launcher does its job on this Windows"
                    : "FAIL: " + std::to_string(failed) + " of " + std::to_string(items.size()) +
                          " items failed";
    report += "\r\n" + verdict + "\r\n";
    for (const Pass* pass : {&silent, &debug}) {
        if (pass->traced.empty()) continue;
        report += "\r\nThe launcher's trace" +
                  std::string(pass == &debug ? " in debug mode" : "") + ":\r\n";
        for (const std::string& line : pass->traced) report += line + "\r\n";
        report += "\r\nThe stand-in installer's log:\r\n" + pass->setupLog;
    }

    const std::string reportPath =
        options.report.empty() ? windows.TempFolder() + "launchcheck-report.txt" : options.report;
    windows.Out(verdict);
    if (windows.WriteFile(reportPath, report, false)) {
        windows.Out("report: " + reportPath);
    } else {
        windows.Err("launchcheck: the report could not be written to " + reportPath);
    }
    return failed == 0 ? kSelfTestPassed : kSelfTestFailed;
}

}  // namespace check
