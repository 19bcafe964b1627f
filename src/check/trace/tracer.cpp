#include "check/trace/tracer.h"

#include "check/common/text.h"

namespace check {
namespace {

constexpr std::uint32_t kBreakpoint = 0x80000003;
// How often the loop looks whether it was asked to stop, at the longest.
constexpr std::uint32_t kStopCheckMs = 100;
// How long an ended program may take to be told as ended.
constexpr std::uint32_t kEndWaitMs = 10000;

std::string Address(std::uint64_t address) { return "0x" + HexText(address, 8); }

}  // namespace

std::string ExceptionName(std::uint32_t code) {
    struct Known {
        std::uint32_t code;
        const char* name;
    };
    static const Known kKnown[] = {
        {0x80000003, "STATUS_BREAKPOINT"},
        {0xC0000005, "STATUS_ACCESS_VIOLATION"},
        {0xC0000006, "STATUS_IN_PAGE_ERROR"},
        {0xC000001D, "STATUS_ILLEGAL_INSTRUCTION"},
        {0xC0000094, "STATUS_INTEGER_DIVIDE_BY_ZERO"},
        {0xC0000096, "STATUS_PRIVILEGED_INSTRUCTION"},
        {0xC00000FD, "STATUS_STACK_OVERFLOW"},
        {0xC0000409, "STATUS_STACK_BUFFER_OVERRUN"},
        {0xE06D7363, "a C++ exception"},
    };
    const std::string text = HexText(code, 8);
    for (const Known& known : kKnown) {
        if (known.code == code) return text + " " + known.name;
    }
    return text;
}

std::string ExitCodeText(std::uint32_t code) {
    // An exception's code is read in hex, with its name; an ordinary one as a number.
    return code >= 0x40000000 ? ExceptionName(code) : std::to_string(code);
}

std::string StartFailureAdvice(platform::WinError error) {
    switch (error) {
    case platform::kErrorFileNotFound:
    case platform::kErrorPathNotFound:
        return "the launcher is not there: give its path, as the deployment job would";
    case platform::kErrorAccessDenied:
        return "access is denied: this account may not run the launcher from there";
    case platform::kErrorBadExeFormat:
    case 216: return "it is not a program for this Windows: use the 32-bit launch.exe of a release";
    case platform::kErrorElevationRequired:
        return "the launcher asks for an administrator: run launchcheck from an elevated command "
               "prompt, or as the deployment system runs it (SYSTEM)";
    default: return "see what Windows says of this error code";
    }
}

namespace {

// Ends the debugged program and waits until Windows tells its end, continuing what comes before:
// until that event is continued, Windows holds the program, and its file with it.
void EndProgram(platform::CheckWindows& windows) {
    windows.TerminateDebugged();
    const std::uint64_t until = windows.TickMs() + kEndWaitMs;
    while (windows.TickMs() < until) {
        platform::DebugEvent event;
        if (!windows.NextDebugEvent(event, kStopCheckMs)) continue;
        windows.ContinueDebugEvent(true);
        if (event.kind == platform::DebugEvent::Kind::exitProcess) return;
    }
}

// Whether a program tied to this one's life starts outside the job this one runs in. Before
// Windows 8 a program is in one job at most, so a tied program must leave this one's to be put in
// a job of its own; where that job forbids it (or cannot be read) it stays, and Windows then
// refuses the tie, which the caller tells.
bool LeavesOwnJob(platform::CheckWindows& windows, platform::Tie tie) {
    if (tie != platform::Tie::endsWithThisProgram) return false;
    const platform::Answer<platform::OwnJob> job = windows.ThisProgramsJob();
    return job.error == 0 && job.value.inJob && job.value.letsLeave;
}

}  // namespace

TraceResult Trace(platform::CheckWindows& windows, const std::string& program,
                  const std::string& commandLine, const TraceSink& sink,
                  const TraceOptions& options) {
    TraceResult result;
    const std::uint64_t started = windows.TickMs();
    const auto elapsedMs = [&] { return windows.TickMs() - started; };
    const auto now = [&] { return static_cast<double>(elapsedMs()) / 1000.0; };
    const platform::Started start =
        windows.StartDebugged(program, commandLine, options.tie, LeavesOwnJob(windows, options.tie));
    if (start.error != 0) {
        result.startError = start.error;
        return result;
    }
    result.pid = start.pid;
    result.tieError = start.tieError;

    bool loaderBreakpointSeen = false;
    std::uint64_t nextLookMs = 0;
    for (;;) {
        if (windows.StopRequested() != platform::StopRequest::none) {
            result.endedS = now();
            if (options.onStop == OnStop::end) {
                EndProgram(windows);
                result.end = TraceEnd::ended;
                sink(FormatTraceLine(result.endedS, "stopped: the launcher was ended"));
                return result;
            }
            const platform::WinError detach = windows.Detach();
            result.end = detach == 0 ? TraceEnd::detached : TraceEnd::ended;
            sink(FormatTraceLine(
                result.endedS, detach == 0 ? std::string("trace stopped: the launcher goes on alone")
                                           : "trace stopped: Windows could not let go of the "
                                             "launcher (Windows error " +
                                                 std::to_string(detach) + "), which ends with it"));
            return result;
        }
        if (options.limitMs && elapsedMs() >= *options.limitMs) {
            result.endedS = now();
            EndProgram(windows);
            result.end = TraceEnd::overran;
            sink(FormatTraceLine(result.endedS, "the launcher did not end within " +
                                                    std::to_string(*options.limitMs / 1000) +
                                                    " s: launchcheck ended it"));
            return result;
        }
        std::uint32_t timeoutMs = kStopCheckMs;
        if (options.look) {
            if (elapsedMs() >= nextLookMs) {
                options.look(now(), result.pid);
                std::string why;
                if (options.endNow && options.endNow(why)) {
                    result.endedS = now();
                    EndProgram(windows);
                    result.end = TraceEnd::endedAsked;
                    sink(FormatTraceLine(result.endedS, why));
                    return result;
                }
                // Looks keep their pace: a late one does not push the next ones back.
                nextLookMs += options.lookEveryMs;
                if (nextLookMs < elapsedMs()) nextLookMs = elapsedMs();
            }
            const std::uint64_t untilLook = nextLookMs > elapsedMs() ? nextLookMs - elapsedMs() : 0;
            if (untilLook < timeoutMs) timeoutMs = static_cast<std::uint32_t>(untilLook);
        }
        platform::DebugEvent event;
        if (!windows.NextDebugEvent(event, timeoutMs)) continue;
        switch (event.kind) {
        case platform::DebugEvent::Kind::outputString: {
            const double at = now();
            sink(FormatTraceLine(at, event.text));
            std::string text;
            if (LauncherText(event.text, text)) result.lines.push_back({at, text});
            windows.ContinueDebugEvent(true);
            break;
        }
        case platform::DebugEvent::Kind::exception:
            // Windows stops a debugged program once as it starts; that one is the trace's own.
            if (event.code == kBreakpoint && !loaderBreakpointSeen) {
                loaderBreakpointSeen = true;
                windows.ContinueDebugEvent(true);
                break;
            }
            {
                const std::string what = ExceptionName(event.code) + " at " + Address(event.address);
                sink(FormatTraceLine(now(), std::string(event.firstChance ? "first" : "second") +
                                                "-chance exception " + what));
                if (!event.firstChance) result.crash = what;
            }
            // The program handles it, or ends of it, as it would without a debugger.
            windows.ContinueDebugEvent(false);
            break;
        case platform::DebugEvent::Kind::exitProcess:
            result.exitCode = event.code;
            result.endedS = now();
            result.end = TraceEnd::exited;
            sink(FormatTraceLine(result.endedS, "the launcher ended with exit code " +
                                                    ExitCodeText(event.code)));
            windows.ContinueDebugEvent(true);
            return result;
        default: windows.ContinueDebugEvent(true); break;
        }
    }
}

}  // namespace check
