#include "check/launchcheck_app.h"

#include "check/selftest.h"
#include "check/sha256.h"
#include "check/tracer.h"

namespace check {

const char kUsage[] =
    "launchcheck: proves launch.exe on this machine, and traces a run of it in the field.\n"
    "\n"
    "  launchcheck selftest [--launcher PATH] [--report FILE] [--interactive]\n"
    "      Runs the launcher (the launch.exe beside launchcheck, or PATH) with -s beside a\n"
    "      stand-in installer chain, in a folder of its own in the temporary folder, and holds\n"
    "      it to what it must do on this Windows: one line per item, PASS or FAIL with its\n"
    "      evidence, then a verdict. Everything goes to the report file too (default:\n"
    "      launchcheck-report.txt in the temporary folder). c:\\csb.log is put back as it was.\n"
    "      --interactive adds a run in debug mode, on a machine with a desktop: close the\n"
    "      \"Run\" and \"msg\" boxes as they come; it judges that each held the launcher.\n"
    "      Exit code: 0 every item passed; 1 an item failed; 2 the check could not run.\n"
    "\n"
    "  launchcheck trace [--log FILE] -- LAUNCHER [ARGUMENTS...]\n"
    "      Runs LAUNCHER with ARGUMENTS as its debugger (that program only) and prints each line\n"
    "      of its debug output with the seconds since the start; with --log, appends them to\n"
    "      FILE. Ctrl+C stops the trace and leaves the launcher running.\n"
    "      Exit code: the launcher's own; 3 the launcher could not be started; 4 the trace was\n"
    "      stopped before the launcher ended.\n"
    "\n"
    "  launchcheck --help\n"
    "\n"
    "Exit code 2: the command line is wrong.\n";

namespace {

int Usage(CheckWindows& windows, const std::string& problem) {
    windows.Err("launchcheck: " + problem + " (launchcheck --help tells how to use it)");
    return kExitUsage;
}

// One argument of a command line as Windows' programs read it back.
std::string Quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    for (const char c : argument) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    return quoted + "\"";
}

int TraceCommand(CheckWindows& windows, const std::vector<std::string>& arguments) {
    std::string log;
    std::size_t at = 1;
    for (; at < arguments.size() && arguments[at] != "--"; ++at) {
        if (arguments[at] == "--log" && at + 1 < arguments.size()) {
            log = arguments[++at];
        } else {
            return Usage(windows, "trace does not know " + arguments[at]);
        }
    }
    if (at + 1 >= arguments.size()) return Usage(windows, "trace needs -- and the launcher to run");
    const std::string launcher = arguments[at + 1];
    std::string commandLine = Quoted(launcher);
    for (std::size_t index = at + 2; index < arguments.size(); ++index) {
        commandLine += " " + Quoted(arguments[index]);
    }

    const std::optional<std::string> bytes = windows.ReadFile(launcher);
    const std::string header =
        "launchcheck trace, " + windows.LocalTime() + "\r\nWindows: " +
        Describe(windows.ReadMachine()) + "\r\nlauncher: " + launcher + ", version " +
        windows.FileVersion(launcher) + ", SHA-256 " +
        (bytes ? Sha256Hex(*bytes) : std::string("(it cannot be read)")) +
        "\r\ncommand line: " + commandLine + "\r\n";
    if (!log.empty() && !windows.WriteFile(log, header, true)) {
        windows.Err("launchcheck: the log " + log + " cannot be written; the trace goes on");
        log.clear();
    }
    const TraceResult result = Trace(windows, commandLine, "", [&](const std::string& line) {
        windows.Out(line);
        if (!log.empty()) windows.WriteFile(log, line + "\r\n", true);
    });
    if (result.startError != 0) {
        const std::string failure = "launchcheck: " + launcher + " could not be started: Windows "
                                    "error " + std::to_string(result.startError) + ": " +
                                    StartFailureAdvice(result.startError);
        windows.Err(failure);
        if (!log.empty()) windows.WriteFile(log, failure + "\r\n", true);
        return kExitCannotStart;
    }
    if (!result.exitCode) return kExitTraceStopped;
    return static_cast<int>(*result.exitCode);
}

int SelfTestCommand(CheckWindows& windows, const std::vector<std::string>& arguments) {
    SelfTestOptions options;
    for (std::size_t at = 1; at < arguments.size(); ++at) {
        if (arguments[at] == "--launcher" && at + 1 < arguments.size()) {
            options.launcher = arguments[++at];
        } else if (arguments[at] == "--report" && at + 1 < arguments.size()) {
            options.report = arguments[++at];
        } else if (arguments[at] == "--interactive") {
            options.interactive = true;
        } else {
            return Usage(windows, "selftest does not know " + arguments[at]);
        }
    }
    return SelfTest(windows, options);
}

}  // namespace

int RunLaunchCheck(CheckWindows& windows, const std::vector<std::string>& arguments) {
    if (arguments.empty()) return Usage(windows, "say what to do: selftest or trace");
    const std::string& command = arguments[0];
    if (command == "--help" || command == "-h" || command == "/?") {
        windows.Out(kUsage);
        return 0;
    }
    if (command == "trace") return TraceCommand(windows, arguments);
    if (command == "selftest") return SelfTestCommand(windows, arguments);
    return Usage(windows, "there is no command " + command);
}

}  // namespace check
