/*
 * Carries out one launchcheck command and gives back the process's exit code. A killed self-test
 * is undone first, and what that found steers the rest: a self-test that still runs makes trace
 * warn and selftest refuse, and a journal of foreign making stops selftest alone. Both commands
 * read their whole command line before they start anything. A trace then feeds one ChainWatch in a
 * fixed order, namely its baseline, the looks during the run, a last look and the facts read from
 * the launcher's lines, before its summary is asked for.
 */
#include "check/launchcheck_app.h"

#include "check/trace/chain_watch.h"
#include "check/selftest/expectation.h"
#include "check/record/journal.h"
#include "check/selftest/selftest.h"
#include "check/common/text.h"
#include "check/trace/tracer.h"
#include "check/common/windows_text.h"

namespace check {

// The exit codes, the 30 seconds and the ten looks a second stand here as plain text, tied to no
// constant. A change of kExitCannotStart, kLookEveryMs or their like has to be repeated here by
// hand.
const char kUsage[] =
    "launchcheck: proves launch.exe on this machine, and traces a run of it in the field.\n"
    "\n"
    "  launchcheck selftest [--launcher PATH] [--report FILE] [--interactive]\n"
    "      Runs the launcher (the launch.exe beside launchcheck, or PATH) with -s beside a\n"
    "      stand-in installer chain, in a folder of its own in the temporary folder, and holds\n"
    "      it to what it must do on this Windows: one line per item, PASS or FAIL with its\n"
    "      evidence, then a verdict. Everything goes to the report file too (default:\n"
    "      launchcheck-report.txt in the temporary folder). c:\\csb.log is put back as it was,\n"
    "      also when launchcheck is killed: its next start puts it back. A launcher that has not\n"
    "      ended two minutes after its start is ended, and fails.\n"
    "      --interactive adds a run in debug mode, on a machine with a desktop: close the\n"
    "      \"Run\" and \"msg\" boxes as they come; it judges that each held the launcher.\n"
    "      Exit code: 0 every item passed; 1 an item failed; 2 the check could not run, or its\n"
    "      report could not be written.\n"
    "\n"
    "  launchcheck trace [--log FILE] [--person-wait SECONDS] [--end-if-waiting]\n"
    "                    -- LAUNCHER [ARGUMENTS...]\n"
    "      Runs LAUNCHER (its path, from the current folder) with ARGUMENTS as its debugger\n"
    "      (that program only) and prints each line of its debug output with the seconds since\n"
    "      the start. Looking ten times a second, it prints every process that starts or ends\n"
    "      meanwhile and every window they show, names a window that waits for a person (one\n"
    "      that stays while the chain uses under 1 % of a processor for SECONDS, default 30),\n"
    "      and ends with a summary: the chain as a tree, what the launcher's wait covered and\n"
    "      what it did not, what still ran when the marker was written. With --log, appends all\n"
    "      of it to FILE, each line as it comes, and ends a complete trace with a line that\n"
    "      begins \"trace ended:\". Ctrl+C stops the trace and leaves the launcher running.\n"
    "      --end-if-waiting, for trying an installer on a test machine (never in a deployment):\n"
    "      once a window of the chain is named as waiting for a person, the launcher and what it\n"
    "      started are ended, and the summary follows.\n"
    "      Exit code: the launcher's own; 3 the launcher could not be started; 4 the trace was\n"
    "      stopped before the launcher ended; 6 --end-if-waiting ended the run.\n"
    "\n"
    "  launchcheck --help\n"
    "\n"
    "Exit code 5: the command line is wrong.\n";

namespace {

// The tail of trace's usage errors, so that a wrong command line is answered with the right form.
// It repeats the form in kUsage, and a new option belongs in both.
const char kTraceForm[] =
    "launchcheck trace [--log FILE] [--person-wait SECONDS] [--end-if-waiting] -- LAUNCHER "
    "[ARGUMENTS...]";
// A log that ends before this was cut off: launchcheck was ended, or the machine went down.
const char kTraceEnded[] = "trace ended: ";

// Gives back the exit code, so that a caller can tell the problem and leave in one statement. The
// text goes to the error output, which keeps it out of output that a script collects.
int Usage(platform::CheckWindows& windows, const std::string& problem) {
    windows.Err("launchcheck: " + problem + " (launchcheck --help tells how to use it)");
    return kExitUsage;
}

// One argument of a command line as Windows' programs read it back.
std::string Quoted(const std::string& argument) {
    // An empty argument has to be quoted, or it would vanish from the command line and those after
    // it would move up one place.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    // A quote inside the argument gets a backslash before it, so that it does not end the quoted
    // part: say "hi" becomes "say \"hi\"".
    for (const char c : argument) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    return quoted + "\"";
}

// launchcheck itself as a log names it.
std::string SelfText(platform::CheckWindows& windows) {
    // A path that cannot be read becomes part of the text and stops nothing, as it serves the
    // log's header alone.
    const platform::Answer<std::string> self = windows.ProgramPath();
    return self.ok() ? ProgramText(windows, self.value)
                     : "its own path cannot be read (" + ErrorText(windows, self.error) + ")";
}

// Works in four stages: read the options up to "--", write the log's header, run the launcher
// under Trace with the watch beside it, then sum up and choose the exit code. A wrong command line
// leaves in the first stage, before the log is touched or a process started.
int TraceCommand(platform::CheckWindows& windows, const std::vector<std::string>& arguments,
                 bool selfTestRuns) {
    std::string log;
    WatchOptions watchOptions;
    bool endIfWaiting = false;
    // Starts at 1, as arguments[0] is the command itself. After the loop it is the place of "--",
    // or arguments.size() when there was none.
    std::size_t at = 1;
    for (; at < arguments.size() && arguments[at] != "--"; ++at) {
        if (arguments[at] == "--log") {
            // A "--" right after --log is taken as the separator and not as a file name, so "trace
            // --log -- launch.exe" is refused instead of losing its separator.
            if (at + 1 >= arguments.size() || arguments[at + 1] == "--") {
                return Usage(windows, std::string("--log needs a file name: ") + kTraceForm);
            }
            // Steps over the value too, so that the loop does not read the file name as an option.
            log = arguments[++at];
        } else if (arguments[at] == "--person-wait") {
            std::uint64_t seconds = 0;
            // The test for a following argument has to come first, since arguments[at + 1] is read
            // right after it. Zero is refused, and so is anything above 86400, which is one day.
            if (at + 1 >= arguments.size() || !ReadWhole(arguments[at + 1], seconds) ||
                seconds == 0 || seconds > 86400) {
                return Usage(windows, std::string("--person-wait needs a number of seconds, 1 "
                                                  "to 86400: ") + kTraceForm);
            }
            watchOptions.personWaitS = static_cast<double>(seconds);
            ++at;
        } else if (arguments[at] == "--end-if-waiting") {
            endIfWaiting = true;
        } else if (arguments[at].compare(0, 2, "--") == 0) {
            return Usage(windows, "trace does not know " + arguments[at]);
        } else {
            // A word without dashes here is most likely the launcher given without its separator,
            // so the answer says what to put before it.
            return Usage(windows, std::string("put -- before the launcher's command line: ") +
                                      kTraceForm);
        }
    }
    // The loop ran off the end: "trace --end-if-waiting" leaves at at 2, the number of arguments.
    if (at >= arguments.size()) {
        return Usage(windows, std::string("put -- before the launcher's command line: ") +
                                  kTraceForm);
    }
    // "--" was the last argument, so no launcher follows it.
    if (at + 1 >= arguments.size()) {
        return Usage(windows, std::string("trace needs the launcher after --: ") + kTraceForm);
    }
    // A warning and no refusal: the trace itself can go on, but the marker it sees may come from
    // the self-test's launcher.
    if (selfTestRuns) {
        windows.Err("launchcheck: a launchcheck self-test runs now: it and the traced launcher "
                    "both use c:\\csb.log");
    }
    // A log that can no longer be written is told once, and the trace goes on without it: a
    // log that stops before its end line reads as cut off.
    const auto toLog = [&](const std::string& line) {
        // An empty name means no log. The lambda holds log by reference, so clearing it on a
        // failure silences the later calls as well, and the failure is told once.
        if (log.empty()) return;
        if (const platform::WinError written = windows.AppendFile(log, line + "\r\n")) {
            windows.Err("launchcheck: the log " + log + " can no longer be written (" +
                        ErrorText(windows, written) + "); the trace goes on without it");
            log.clear();
        }
    };
    // The launcher is the one the path names from the current folder, resolved once: Windows
    // would look in launchcheck's own folder first.
    const std::string given = arguments[at + 1];
    // When the path cannot be resolved, the given text serves in the header and the messages, but
    // nothing is started with it: full.error becomes the start error below.
    const platform::Answer<std::string> full = windows.FullPath(given);
    const std::string launcher = full.ok() ? full.value : given;
    // The resolved path stands first, as a program expects its own name there, and the arguments
    // after "--" follow in their order. From c:\kit, "trace -- launch.exe -s" gives
    // c:\kit\launch.exe -s.
    std::string commandLine = Quoted(launcher);
    for (std::size_t index = at + 2; index < arguments.size(); ++index) {
        commandLine += " " + Quoted(arguments[index]);
    }
    // Built before the launcher starts, so that even a log cut off early tells which launchcheck,
    // which Windows and which launcher it belongs to.
    const std::string header =
        "launchcheck trace, " + windows.LocalTime() + "\r\nlaunchcheck: " +
        SelfText(windows) + "\r\nWindows: " +
        Describe(windows.ReadMachine()) + "\r\nlauncher: " + ProgramText(windows, launcher) +
        "\r\ncommand line: " + commandLine + "\r\nA complete trace ends with a line that begins \"" +
        kTraceEnded + "\"; a log that stops before one was cut off.\r\n";
    if (!log.empty()) {
        // Appended directly and not through toLog, as the header brings its own last line end and
        // a second one would leave an empty line. It goes to the log alone, not to the screen.
        if (const platform::WinError written = windows.AppendFile(log, header)) {
            windows.Err("launchcheck: the log " + log + " cannot be written (" +
                        ErrorText(windows, written) + "); the trace goes on without it");
            log.clear();
        }
    }

    // The one way out for lines of the run, shared by the watch, the tracer and the summary, so
    // that screen and log show them in the same order.
    const auto print = [&](const std::string& line) {
        windows.Out(line);
        toLog(line);
    };
    // The chain beside the launcher, from what ran before it.
    ChainWatch watch(windows, watchOptions, print);
    // Has to come before Trace starts the launcher: taken later, it could count the first
    // processes of the chain among those that were there already.
    watch.Baseline();
    TraceResult result;
    // A path that cannot be resolved, or that leads to no file, is not handed to Trace. Its error
    // is kept for the notStarted case below, which prints it with advice.
    if (!full.ok()) {
        result.startError = full.error;
    } else if (!windows.QueryFile(launcher).exists()) {
        result.startError = platform::kErrorFileNotFound;
    } else {
        TraceOptions options;
        // Trace calls this while the launcher runs. It holds watch by reference, so watch has to
        // outlive the call of Trace.
        options.look = [&](double seconds, std::uint32_t pid) { watch.Look(seconds, pid); };
        options.lookEveryMs = kLookEveryMs;
        if (endIfWaiting) {
            // What the launcher starts is tied to it, so that ending it ends its whole chain.
            options.tie = platform::Tie::endsWithThisProgram;
            // Answers whether the run is to be ended now, and fills in why when it says yes.
            // ChainWaited speaks for the whole run so far, not for one window.
            options.endNow = [&](std::string& why) {
                if (!watch.ChainWaited()) return false;
                why = "ended: a window of the chain waited for a person, and --end-if-waiting "
                      "ends the launcher and what it started";
                return true;
            };
        }
        result = Trace(windows, launcher, commandLine, print, options);
        // Asked for only with --end-if-waiting, as without it no tie was wanted. The person has to
        // be told, since ending the launcher then leaves what it started running.
        if (endIfWaiting && result.tieError != 0) {
            print("launchcheck: Windows refused to tie the launcher's chain to this trace (" +
                  ErrorText(windows, result.tieError) + "): what the launcher started runs on; "
                  "end it by hand");
        }
    }
    // One more look at the moment of the end takes in what started or ended since the last regular
    // look, before the summary is drawn up.
    if (result.end != TraceEnd::notStarted) {
        watch.Look(result.endedS, result.pid);
        for (const TraceLine& line : result.lines) {
            // The launcher's own debug lines are recognised by their wording. If the launcher
            // words them differently, these tests stop matching without any error, and the summary
            // loses the fact.
            if (line.text.find(" starts no installer") != std::string::npos ||
                line.text.find("the installer did not start") != std::string::npos) {
                watch.NoInstaller(line.text);
            }
            // rfind with position 0 tests the beginning of the line. Both parts are needed: the
            // line has to tell of a start, and that start has to carry the silent switches with
            // c:\csb.log as their log.
            if (line.text.rfind("starting ", 0) == 0 &&
                line.text.find(" -s -f2\"c:\\csb.log\"") != std::string::npos) {
                watch.SilentSwitchesGiven(line.text);
            }
        }
        // In these ends the launcher did not finish by itself, so the watch is told when its sight
        // of the run stopped.
        if (result.end == TraceEnd::detached || result.end == TraceEnd::ended ||
            result.end == TraceEnd::endedAsked) {
            watch.StoppedAt(result.endedS);
        }
        const TraceLine* marker = FindLine(result.lines, "marker ");
        // A missing marker counts as a finding where the launcher exited by itself. In a trace
        // that was stopped, the marker might still have come, so nothing is said of it.
        if (marker != nullptr) {
            watch.MarkerAt(marker->seconds);
        } else if (result.end == TraceEnd::exited) {
            watch.EndedWithoutMarkerAt(result.endedS);
        }
        // Asked for last, as it draws on all that the calls above told the watch.
        for (const std::string& line : watch.Summary()) print(line);
    }
    // Each case writes its end line to the log before it returns. A new way out without one would
    // make a complete log read as cut off.
    switch (result.end) {
    case TraceEnd::notStarted: {
        // Goes to the error output and to the log in two calls, as print would send it to the
        // normal output.
        const std::string failure = "launchcheck: " + launcher + " could not be started (" +
                                    ErrorText(windows, result.startError) +
                                    "): " + StartFailureAdvice(result.startError);
        windows.Err(failure);
        toLog(failure);
        toLog(std::string(kTraceEnded) + "the launcher could not be started");
        return kExitCannotStart;
    }
    case TraceEnd::exited:
        toLog(std::string(kTraceEnded) + "the launcher ended with exit code " +
              ExitCodeText(*result.exitCode));
        // The launcher's code is passed on unchanged in its bits, so 0xC0000005 comes out as a
        // negative int. A launcher that itself ends with 3, 4 or 6 gives the same number as
        // launchcheck's own codes; the log's end line tells them apart.
        return static_cast<int>(*result.exitCode);
    case TraceEnd::detached:
        toLog(std::string(kTraceEnded) + "stopped, and the launcher goes on alone");
        return kExitTraceStopped;
    case TraceEnd::endedAsked:
        toLog(std::string(kTraceEnded) + "a window of the chain waited for a person, and the run "
              "was ended");
        return kExitEndedWaiting;
    default:
        toLog(std::string(kTraceEnded) + "stopped, and the launcher ends with launchcheck");
        return kExitTraceStopped;
    }
}

// Reads the options before it looks at found, so a wrong command line gives exit code 5 even while
// another self-test runs.
int SelfTestCommand(platform::CheckWindows& windows, const std::vector<std::string>& arguments,
                    Recovery::Found found) {
    const bool selfTestRuns = found == Recovery::Found::liveRun;
    SelfTestOptions options;
    for (std::size_t at = 1; at < arguments.size(); ++at) {
        const std::string& option = arguments[at];
        const bool valued = option == "--launcher" || option == "--report";
        // A value that begins with two dashes counts as missing: "--report --interactive" is
        // refused instead of writing a report named --interactive.
        if (valued && (at + 1 >= arguments.size() || arguments[at + 1].compare(0, 2, "--") == 0)) {
            return Usage(windows, option + (option == "--launcher" ? " needs the launcher's path"
                                                                   : " needs a file name"));
        }
        if (option == "--launcher") {
            options.launcher = arguments[++at];
        } else if (option == "--report") {
            options.report = arguments[++at];
        } else if (option == "--interactive") {
            options.interactive = true;
        } else {
            return Usage(windows, "selftest does not know " + option);
        }
    }
    // Two self-tests at once would both write and put back c:\csb.log, and there is one journal
    // path for both, so the later one gives way.
    if (selfTestRuns) {
        windows.Err(std::string("launchcheck: the self-test could not run: another launchcheck "
                                "self-test runs now (it holds ") +
                    kJournalPath + "): let it finish, then try again");
        return kSelfTestCouldNotRun;
    }
    // RecoverKilledRun left that file where it is, so the journal's place is taken and no record
    // could guard c:\csb.log during a run.
    if (found == Recovery::Found::foreign) {
        windows.Err(std::string("launchcheck: the self-test could not run: ") + kJournalPath +
                    " is there and launchcheck did not make it (see above); the self-test puts "
                    "its own record there: delete that one first");
        return kSelfTestCouldNotRun;
    }
    return SelfTest(windows, options);
}

}  // namespace

// Recovery comes before the command is even looked at, so a bare "launchcheck" or "launchcheck
// --help" also puts c:\csb.log back after a killed run.
int RunLaunchCheck(platform::CheckWindows& windows, const std::vector<std::string>& arguments) {
    // Whatever the command, a self-test that was killed is undone first.
    const Recovery recovery = RecoverKilledRun(windows);
    // The line is empty when nothing was found, and also for a live run, which the commands tell
    // in their own words. A run that was undone is good news for the normal output; the other
    // findings need a person and go to the error output.
    if (!recovery.line.empty()) {
        if (recovery.found == Recovery::Found::undone) {
            windows.Out(recovery.line);
        } else {
            windows.Err(recovery.line);
        }
    }
    const bool selfTestRuns = recovery.found == Recovery::Found::liveRun;
    if (arguments.empty()) return Usage(windows, "say what to do: selftest or trace");
    const std::string& command = arguments[0];
    if (command == "--help" || command == "-h" || command == "/?") {
        windows.Out(kUsage);
        return 0;
    }
    if (command == "trace") return TraceCommand(windows, arguments, selfTestRuns);
    if (command == "selftest") return SelfTestCommand(windows, arguments, recovery.found);
    return Usage(windows, "there is no command " + command);
}

}  // namespace check
