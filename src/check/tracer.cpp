/*
 * Starts a program as its debugger and turns its debug events into printed lines and a
 * TraceResult. Trace runs one loop: each turn looks for a stop request, calls the poll, then waits
 * briefly for one event, which must be continued before the program can go on. The sink is told of
 * output, exceptions and the end as they come, while the result keeps the launcher's own lines,
 * the crash and the exit code. A stop request or the program's exit leaves the loop.
 */
#include "check/tracer.h"

#include "check/text.h"

namespace check {
namespace {

constexpr std::uint32_t kBreakpoint = 0x80000003;
// How often the loop looks whether it was asked to stop.
constexpr std::uint32_t kPollMs = 100;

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

// A program that returns -1 gives 0xFFFFFFFF, which is above the bound and has no known name, so
// its hex digits stand alone; 259 stays "259".
std::string ExitCodeText(std::uint32_t code) {
    // An exception's code is read in hex, with its name; an ordinary one as a number.
    return code >= 0x40000000 ? ExceptionName(code) : std::to_string(code);
}

std::string StartFailureAdvice(std::uint32_t error) {
    switch (error) {
    case 2:
    case 3: return "the launcher is not there: give its path, as the deployment job would";
    case 5: return "access is denied: this account may not run the launcher from there";
    case 193:
    case 216: return "it is not a program for this Windows: use the 32-bit launch.exe of a release";
    case 740:
        return "the launcher asks for an administrator: run launchcheck from an elevated command "
               "prompt, or as the deployment system runs it (SYSTEM)";
    default: return "see what Windows says of this error code";
    }
}

TraceResult Trace(CheckWindows& windows, const std::string& commandLine, const std::string& folder,
                  const TraceSink& sink, OnStop onStop, const TracePoll& poll) {
    TraceResult result;
    // Taken before the start, so the times include what starting the program took.
    const std::uint64_t started = windows.TickMs();
    const auto now = [&] { return static_cast<double>(windows.TickMs() - started) / 1000.0; };
    result.startError = windows.StartDebugged(commandLine, folder);
    if (result.startError != 0) return result;

    // Only the first breakpoint is passed over silently; a later one is printed and handed to the
    // program like other exceptions.
    bool loaderBreakpointSeen = false;
    for (;;) {
        if (windows.StopRequested()) {
            result.endedS = now();
            if (onStop == OnStop::terminate) {
                // The loop is left without waiting for the exit event, so exitCode stays empty and
                // detached stays false.
                windows.TerminateDebugged();
                sink(FormatTraceLine(result.endedS, "stopped: the launcher was ended"));
                return result;
            }
            result.detached = windows.Detach();
            sink(FormatTraceLine(result.endedS, result.detached
                                                     ? "trace stopped: the launcher goes on alone"
                                                     : "trace stopped: Windows could not let go "
                                                       "of the launcher, which ends with it"));
            return result;
        }
        // Runs again after each event, so a burst of output calls it more often than kPollMs
        // suggests; a slow poll delays the next event and the program held at it.
        if (poll) poll(now());
        DebugEvent event;
        if (!windows.NextDebugEvent(event, kPollMs)) continue;
        switch (event.kind) {
        case DebugEvent::Kind::outputString: {
            // Read once, so that the printed line and the kept one carry the same time.
            const double at = now();
            sink(FormatTraceLine(at, event.text));
            std::string text;
            if (LauncherText(event.text, text)) result.lines.push_back({at, text});
            windows.ContinueDebugEvent(true);
            break;
        }
        case DebugEvent::Kind::exception:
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
                // After a first chance the program may still handle the exception; a second means
                // no handler took it, so only that one counts as the crash.
                if (!event.firstChance) result.crash = what;
            }
            // The program handles it, or ends of it, as it would without a debugger.
            windows.ContinueDebugEvent(false);
            break;
        case DebugEvent::Kind::exitProcess:
            // The exit event follows a crash too, so crash and exitCode can both be set.
            result.exitCode = event.code;
            result.endedS = now();
            sink(FormatTraceLine(result.endedS, "the launcher ended with exit code " +
                                                    ExitCodeText(event.code)));
            windows.ContinueDebugEvent(true);
            return result;
        case DebugEvent::Kind::other: windows.ContinueDebugEvent(true); break;
        }
    }
}

}  // namespace check
