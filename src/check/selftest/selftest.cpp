#include "check/selftest/selftest.h"

#include "check/record/journal.h"
#include "check/selftest/judge.h"
#include "check/record/marker_file.h"
#include "check/record/run_folder.h"
#include "check/common/text.h"
#include "check/trace/tracer.h"
#include "check/common/windows_text.h"

namespace check {
namespace {

using platform::WinError;

// The stand-in installer hands over to a helper that outlives it by this long: a few passes.
constexpr std::uint32_t kHelperLifetimeMs = 3000;
// What the self-test leaves in c:\csb.log for the launcher to mark: the bytes after the tenth
// must come through unchanged.
constexpr char kTestLog[] =
    "launchcheck test log: the launcher's marker replaces the first ten bytes, and these stay.\r\n";
// Windows 2000 is 5.0; 98 and Me (4.x) do not load a program of launchcheck's subsystem.
constexpr std::uint32_t kFirstMajorVersion = 5;
// How long a helper that the launcher did not wait for may still run, for its end to be seen.
constexpr std::uint32_t kHelperGraceMs = kHelperLifetimeMs + 5000;
constexpr std::uint32_t kHelperPollMs = 50;

// What a verdict is about: a PASS approves the launcher on this Windows, never the packager's
// own installer, which only a trace of it shows.
const char kScope[] =
    "launchcheck: this proves the launcher on this Windows with a stand-in installer, not your "
    "installer: on a test machine, run launchcheck trace -- launch.exe -s beside your own "
    "Setup.exe to see whether the launcher's wait covers its chain";
const char kNothingStarts[] =
    "on this Windows the launcher starts no installer: it only pauses and writes the marker";

int CouldNotRun(platform::CheckWindows& windows, const std::string& why) {
    windows.Err("launchcheck: the self-test could not run: " + why);
    return kSelfTestCouldNotRun;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('\\') + 1); }

// Undoes what the self-test did to the machine, once, however the self-test ends (killed, the
// journal's record does it at the next start, the same way).
class Undo {
public:
    Undo(platform::CheckWindows& windows, std::string folder, SavedFile saved,
         std::uint32_t record)
        : windows_(windows), folder_(std::move(folder)), saved_(std::move(saved)),
          record_(record) {}
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;
    ~Undo() { Finish(); }

    // Empty once c:\csb.log is back as it was; otherwise what is not.
    std::string Finish() {
        if (finished_) return problem_;
        finished_ = true;
        const Undone undone = UndoRun(windows_, folder_, true, &saved_, record_);
        problem_ = undone.problem;
        if (!problem_.empty()) {
            windows_.ReleaseHeld(record_);
            windows_.Err(std::string("launchcheck: c:\\csb.log could not be put back as it was: ") +
                         problem_ + "; its record " + kJournalPath +
                         " stays, and the next start of launchcheck tries again");
        }
        if (!undone.recordLeft.empty()) windows_.Err("launchcheck: " + undone.recordLeft);
        if (!undone.folderLeft.empty()) {
            windows_.Err("launchcheck: the self-test's folder " + folder_ + " stays: " +
                         undone.folderLeft);
        }
        return problem_;
    }

private:
    platform::CheckWindows& windows_;
    std::string folder_;
    SavedFile saved_;
    std::uint32_t record_;
    bool finished_ = false;
    std::string problem_;
};

// One run of the launcher beside the stand-in chain, in a folder of its own, and what it left.
struct Pass {
    RunRecord run;
    std::vector<std::string> traced;  // the trace as printed
    std::string setupLog;
    BoxesSeen boxes;                  // with watchBoxes: what the desktop showed
    WinError tieError = 0;
    bool stopped = false;
};

// What was seen of the launcher's boxes and the installer at one look at the desktop.
void LookAtBoxes(platform::CheckWindows& windows, const std::string& folder, double at,
                 std::uint32_t launcher, BoxesSeen& seen) {
    bool run = false, finish = false;
    for (const platform::TopWindow& window : windows.TopWindows()) {
        if (window.pid != launcher || !window.visible) continue;
        run = run || window.caption == "Run";
        finish = finish || window.caption == "msg";
    }
    if (run && !seen.runShownS) seen.runShownS = at;
    if (!run && seen.runShownS && !seen.runClosedS) seen.runClosedS = at;
    if (finish && !seen.finishShownS) {
        seen.finishShownS = at;
        seen.helperEndedBeforeFinish = windows.QueryFile(folder + kHelperDone).exists();
    }
    if (!finish && seen.finishShownS && !seen.finishClosedS) seen.finishClosedS = at;
    if (!seen.installerStartedS && windows.QueryFile(folder + kSetupLog).exists()) {
        seen.installerStartedS = at;
    }
}

// Runs the launcher with the switches given in folder and gathers the run; empty, or why it could
// not run.
std::string RunPass(platform::CheckWindows& windows, const MachineVersion& machine,
                    const std::string& launcherBytes, const std::string& folder,
                    const std::string& switches, bool watchBoxes, Pass& pass) {
    const std::string launcher = folder + "launch.exe";
    const std::string setup = folder + "Setup.exe";
    if (const WinError made = windows.CreateFolder(folder)) {
        return "its folder " + folder + " cannot be made (" + ErrorText(windows, made) + ")";
    }
    if (const WinError written = windows.WriteFile(launcher, launcherBytes)) {
        return "the launcher cannot be copied to " + launcher + " (" + ErrorText(windows, written) + ")";
    }
    if (const WinError written = windows.WriteStandInInstaller(setup)) {
        return "the stand-in installer cannot be written to " + setup + " (" +
               ErrorText(windows, written) + ")";
    }
    if (const WinError written =
            windows.WriteFile(folder + kChainFile, std::to_string(kHelperLifetimeMs))) {
        return "the stand-in's " + folder + kChainFile + " cannot be written (" +
               ErrorText(windows, written) + ")";
    }
    if (const WinError written = windows.WriteFile(kMarkerPath, kTestLog)) {
        return std::string("the test log cannot be written to ") + kMarkerPath + " (" +
               ErrorText(windows, written) + "): the launcher could not write its marker there either";
    }
    const platform::FileState before = windows.QueryFile(kMarkerPath);

    TraceOptions options;
    options.tie = platform::Tie::endsWithThisProgram;
    options.onStop = OnStop::end;
    options.limitMs = kLauncherLimitMs;
    if (watchBoxes) {
        options.look = [&](double at, std::uint32_t pid) {
            LookAtBoxes(windows, folder, at, pid, pass.boxes);
        };
    }
    const platform::FileTime startedAt = windows.SystemTime();
    const TraceResult trace =
        Trace(windows, launcher, "\"" + launcher + "\" " + switches,
              [&](const std::string& line) { pass.traced.push_back(line); }, options);
    if (trace.end == TraceEnd::notStarted) {
        return "the launcher could not be started (" + ErrorText(windows, trace.startError) +
               "): " + StartFailureAdvice(trace.startError);
    }
    pass.tieError = trace.tieError;
    if (trace.end == TraceEnd::ended) {
        pass.stopped = true;
        return std::string();
    }

    RunRecord& run = pass.run;
    run.machine = machine;
    run.folder = folder;
    run.trace = trace.lines;
    run.exitCode = trace.exitCode;
    run.crash = trace.crash;
    if (trace.end == TraceEnd::overran) run.endedByCheckS = trace.endedS;
    run.launcherEndedS = trace.endedS;
    const platform::Answer<std::vector<std::string>> left = InstallerProcesses(windows);
    run.installersLeft = left.value;
    if (!left.ok()) run.installersUnread = ErrorText(windows, left.error);
    pass.setupLog = windows.ReadFile(folder + kSetupLog).value;
    run.starts = ParseSetupLog(pass.setupLog);
    // The helper's end: once the launcher has ended, a helper it did not wait for still runs.
    if (!run.starts.empty()) {
        const std::uint64_t until = windows.TickMs() + kHelperGraceMs;
        while (!windows.QueryFile(folder + kHelperDone).exists() && windows.TickMs() < until &&
               windows.StopRequested() == platform::StopRequest::none) {
            windows.Sleep(kHelperPollMs);
        }
    }
    const platform::FileState helperDone = windows.QueryFile(folder + kHelperDone);
    if (helperDone.exists()) run.helperEndedS = platform::SecondsBetween(startedAt, helperDone.written);
    const platform::FileState after = windows.QueryFile(kMarkerPath);
    const platform::Answer<std::string> logAfter = windows.ReadFile(kMarkerPath);
    if (logAfter.ok()) run.logAfter = logAfter.value;
    if (after.exists() && (after.written != before.written || logAfter.value != kTestLog)) {
        run.markerWrittenS = platform::SecondsBetween(startedAt, after.written);
    }
    run.logBefore = kTestLog;
    // The run's processes are found in the self-test's folder, which holds this pass's.
    EndRunProcesses(windows, FolderOf(folder.substr(0, folder.size() - 1)));
    return std::string();
}

std::string ReportSections(const Pass& pass, const char* title, const Expectation& expected) {
    std::string text = std::string("\r\nThe launcher's trace") + title + ":\r\n";
    for (const std::string& line : pass.traced) text += line + "\r\n";
    if (pass.traced.empty()) text += "(none: the launcher told nothing to the debug output)\r\n";
    text += "\r\nThe stand-in installer's log" + std::string(title) + ":\r\n" + pass.setupLog;
    if (pass.setupLog.empty()) {
        text += expected.startsInstaller
                    ? "(none: Setup.exe never started)\r\n"
                    : "(none: on this Windows the launcher starts no installer)\r\n";
    }
    return text;
}

std::string TieText(platform::CheckWindows& windows, WinError error) {
    return "the run was not tied to launchcheck's life: Windows refused the job (" +
           ErrorText(windows, error) + "; launchcheck runs in a job that lets nothing break away, on "
           "Windows before 8): had launchcheck been ended, the stand-in installer's chain would "
           "have run on until launchcheck next started";
}

}  // namespace

platform::Answer<std::vector<std::string>> InstallerProcesses(platform::CheckWindows& windows) {
    const auto processes = windows.Processes();
    if (!processes.ok()) return {{}, processes.error};
    platform::Answer<std::vector<std::string>> found;
    for (const platform::RunningProcess& process : processes.value) {
        if (LauncherWaitsFor(process.name)) {
            found.value.push_back(process.name + " (pid " + std::to_string(process.pid) + ")");
        }
    }
    return found;
}

namespace {

// What a self-test reads before it touches anything, each once.
struct Setting {
    MachineVersion machine;
    Expectation expected;
    std::string self;      // launchcheck's own path
    std::string temp;      // the temporary folder, its run's folder's parent
    std::string launcher;  // the launcher's full path, and its bytes
    std::string launcherBytes;
    std::string reportPath;
    SavedFile saved;  // c:\csb.log as it was
};

// What the run came to: its passes, their items, and what stood in the way of the put-back.
struct Outcome {
    Pass silent;
    Pass debug;
    std::vector<Item> items;
    std::string problem;
};

// Reads and checks, in order, what the run needs: the exit code of a refusal (said on the error
// stream) where something stands in the way; then nothing was touched but the report's first line.
std::optional<int> Prepare(platform::CheckWindows& windows, const SelfTestOptions& options,
                           Setting& setting) {
    setting.machine = windows.ReadMachine();
    const MachineVersion& machine = setting.machine;
    if (machine.major < kFirstMajorVersion) {
        return CouldNotRun(windows, "launchcheck runs on Windows 2000 and later, and this is " +
                                        Describe(machine) + "; on 98 and Me the launcher starts "
                                        "no installer and only writes its marker");
    }
    setting.expected = ExpectationFor(machine);
    const platform::Answer<std::string> self = windows.ProgramPath();
    if (!self.ok()) {
        return CouldNotRun(windows, "launchcheck's own path cannot be read (" +
                                        ErrorText(windows, self.error) + ")");
    }
    const platform::Answer<std::string> temp = windows.TempFolder();
    if (!temp.ok()) {
        return CouldNotRun(windows, "the temporary folder cannot be read (" +
                                        ErrorText(windows, temp.error) + "): set TEMP to a folder this "
                                        "account may write");
    }
    setting.self = self.value;
    setting.temp = temp.value;
    std::string& launcher = setting.launcher;
    launcher = FolderOf(self.value) + "launch.exe";
    if (!options.launcher.empty()) {
        const platform::Answer<std::string> full = windows.FullPath(options.launcher);
        if (!full.ok()) {
            return CouldNotRun(windows, "the launcher's path " + options.launcher +
                                            " cannot be made full (" + ErrorText(windows, full.error) + ")");
        }
        launcher = full.value;
    }
    const platform::Answer<std::string> launcherBytes = windows.ReadFile(launcher);
    if (!launcherBytes.ok()) {
        return CouldNotRun(windows, "there is no launcher to read at " + launcher + " (" +
                                        ErrorText(windows, launcherBytes.error) +
                                        "): put launch.exe beside launchcheck.exe, or name it "
                                        "with --launcher PATH");
    }
    // The report is begun first, so that one that cannot be written stops the check before it
    // touches anything; a report that ends after this line was cut off.
    setting.launcherBytes = launcherBytes.value;
    setting.reportPath =
        options.report.empty() ? temp.value + "launchcheck-report.txt" : options.report;
    const std::string& reportPath = setting.reportPath;
    if (const WinError begun = windows.WriteFile(
            reportPath, "launchcheck self-test, " + windows.LocalTime() +
                            ": begun; a report that ends here was cut off\r\n")) {
        return CouldNotRun(windows, "the report cannot be written to " + reportPath + " (" +
                                        ErrorText(windows, begun) + "): name another file with --report "
                                        "FILE");
    }
    // The launcher would wait for these, and the machine may be in the middle of an installation.
    const platform::Answer<std::vector<std::string>> running = InstallerProcesses(windows);
    if (!running.ok()) {
        return CouldNotRun(windows, "the process list cannot be read (" +
                                        ErrorText(windows, running.error) + "), so whether an "
                                        "installation runs now is not known");
    }
    if (!running.value.empty()) {
        std::string names;
        for (const std::string& process : running.value) {
            names += (names.empty() ? "" : ", ") + process;
        }
        return CouldNotRun(windows, "installer processes are running (" + names +
                                        "): the launcher would wait for them; try again once "
                                        "they have ended");
    }
    // The launcher asks Vista and later for an administrator; before Vista there is no
    // elevation, and an administrator's prompt has the whole token.
    if (machine.major >= 6) {
        const platform::Answer<bool> elevated = windows.IsElevated();
        if (!elevated.ok()) {
            return CouldNotRun(windows, "whether this prompt is elevated cannot be read (" +
                                            ErrorText(windows, elevated.error) + ")");
        }
        if (!elevated.value) {
            return CouldNotRun(windows, "the launcher asks Vista and later for an administrator, "
                                        "and this prompt is not elevated: run launchcheck from an "
                                        "elevated command prompt (Run as administrator)");
        }
    }
    const std::vector<std::string> causes = MarkerFileCauses(windows);
    for (const std::string& cause : causes) CouldNotRun(windows, cause);
    if (!causes.empty()) return kSelfTestCouldNotRun;
    const platform::Answer<SavedFile> saved = SaveFile(windows, kMarkerPath);
    if (!saved.ok()) {
        return CouldNotRun(windows, std::string(kMarkerPath) + " cannot be read (" +
                                        ErrorText(windows, saved.error) +
                                        "), so it could not be put back afterwards");
    }
    setting.saved = saved.value;
    return std::nullopt;
}

// Writes the record, makes the run's folder, runs the launcher (and in debug mode, if asked) and
// judges each run; puts everything back whatever happens. A refusal's exit code where the run
// could not go on.
std::optional<int> RunPasses(platform::CheckWindows& windows, const SelfTestOptions& options,
                             const Setting& setting, Outcome& outcome) {
    const std::string folder =
        setting.temp + "launchcheck-" + std::to_string(windows.TickMs()) + "\\";
    const platform::HeldFile record =
        windows.HoldNewFile(kJournalPath, FormatRecord({windows.LocalTime(), folder, setting.saved}));
    if (record.error == platform::kErrorFileExists) {
        return CouldNotRun(windows, std::string("another self-test's record, ") + kJournalPath +
                                        ", is there: that self-test runs now, or what it changed "
                                        "could not be put back (launchcheck says so as it starts)");
    }
    if (record.error != 0) {
        return CouldNotRun(windows, std::string("the record of this run cannot be written to ") +
                                        kJournalPath + " (" + ErrorText(windows, record.error) +
                                        "), so c:\\csb.log could not be put back were launchcheck "
                                        "killed");
    }
    // From here on, everything is put back whatever happens.
    Undo undo(windows, folder, setting.saved, record.id);
    if (const WinError made = windows.CreateFolder(folder)) {
        undo.Finish();
        return CouldNotRun(windows, "its folder " + folder + " cannot be made (" +
                                        ErrorText(windows, made) + ")");
    }

    windows.Out("launchcheck: running " + setting.launcher + " -s on " + Describe(setting.machine) +
                "; this takes about ten seconds");
    if (!setting.expected.startsInstaller) windows.Out(std::string("launchcheck: ") + kNothingStarts);
    const auto stopped = [&] {
        const std::string problem = undo.Finish();
        return CouldNotRun(windows, std::string("it was stopped before the launcher ended; ") +
                                        (problem.empty() ? "c:\\csb.log is put back as it was"
                                                         : "c:\\csb.log is not back yet"));
    };
    Pass& silent = outcome.silent;
    std::string why = RunPass(windows, setting.machine, setting.launcherBytes, folder + kSilentRun,
                              "-s", false, silent);
    if (!why.empty()) {
        undo.Finish();
        return CouldNotRun(windows, why);
    }
    if (silent.stopped) return stopped();
    std::vector<Item>& items = outcome.items;
    items = Judge(silent.run);
    Pass& debug = outcome.debug;
    if (options.interactive) {
        windows.Out("launchcheck: now in debug mode (-s -dbg). A box captioned \"Run\" shows the "
                    "installer's command line: close it with OK. A box captioned \"msg\" says "
                    "\"finish\" once the installer has ended: close it too.");
        why = RunPass(windows, setting.machine, setting.launcherBytes, folder + kDebugRun,
                      "-s -dbg", true, debug);
        if (!why.empty()) {
            undo.Finish();
            return CouldNotRun(windows, why);
        }
        if (debug.stopped) return stopped();
        if (setting.expected.startsInstaller) {
            for (Item& item : JudgeBoxes(debug.boxes, debug.run)) items.push_back(item);
        } else {
            items.push_back({"boxes", !debug.boxes.runShownS && !debug.boxes.finishShownS,
                             "this Windows starts no installer, so debug mode shows no box"});
        }
    }
    outcome.problem = undo.Finish();
    return std::nullopt;
}

// Tells every item and the verdict, writes the report: the self-test's exit code.
int Report(platform::CheckWindows& windows, const SelfTestOptions& options, const Setting& setting,
           const Outcome& outcome) {
    const Expectation& expected = setting.expected;
    const std::vector<Item>& items = outcome.items;
    const std::string& problem = outcome.problem;
    const std::string& reportPath = setting.reportPath;
    int failed = 0;
    std::string report = "launchcheck self-test, " + windows.LocalTime() + "\r\n";
    if (!expected.startsInstaller) report += std::string("On this Windows the launcher starts no "
                                                         "installer: it only pauses and writes "
                                                         "the marker.\r\n");
    report += "launchcheck: " + ProgramText(windows, setting.self) + "\r\n" +
              "Windows: " + Describe(setting.machine) + "\r\n" + "launcher: " +
              ProgramText(windows, setting.launcher) + "\r\n";
    for (const Pass* pass : {&outcome.silent, &outcome.debug}) {
        if (pass->tieError == 0) continue;
        windows.Out("launchcheck: " + TieText(windows, pass->tieError));
        report += TieText(windows, pass->tieError) + "\r\n";
        break;
    }
    report += "\r\n";
    for (const Item& item : items) {
        const std::string line =
            std::string(item.passed ? "PASS  " : "FAIL  ") + item.name + ": " + item.evidence;
        windows.Out(line);
        report += line + "\r\n";
        failed += item.passed ? 0 : 1;
    }
    const std::string verdict =
        failed != 0 ? "FAIL: " + std::to_string(failed) + " of " + std::to_string(items.size()) +
                          " items failed"
        : expected.startsInstaller ? std::string("PASS: the launcher does its job on this Windows")
                                   : std::string("PASS: ") + kNothingStarts + ", as it must here";
    report += "\r\n" + verdict + "\r\n" + kScope + "\r\n";
    report += ReportSections(outcome.silent, "", expected);
    if (options.interactive) report += ReportSections(outcome.debug, " in debug mode", expected);
    if (!problem.empty()) report += "\r\nc:\\csb.log could not be put back as it was: " + problem + "\r\n";

    windows.Out(kScope);
    windows.Out(verdict);
    if (const WinError written = windows.WriteFile(reportPath, report)) {
        return CouldNotRun(windows, "the report cannot be written to " + reportPath + " (" +
                                        ErrorText(windows, written) + ")");
    }
    windows.Out("report: " + reportPath);
    if (!problem.empty()) return kSelfTestCouldNotRun;
    return failed == 0 ? kSelfTestPassed : kSelfTestFailed;
}

}  // namespace

int SelfTest(platform::CheckWindows& windows, const SelfTestOptions& options) {
    Setting setting;
    if (const std::optional<int> refused = Prepare(windows, options, setting)) return *refused;
    Outcome outcome;
    if (const std::optional<int> refused = RunPasses(windows, options, setting, outcome)) {
        return *refused;
    }
    return Report(windows, options, setting, outcome);
}

}  // namespace check
