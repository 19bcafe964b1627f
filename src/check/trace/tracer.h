#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "check/trace/trace_line.h"
#include "platform/check_windows.h"

// Runs a program as its debugger and keeps every line it hands to the debug output, with its
// time: the launcher's voice where no viewer listens.
namespace check {

// How a trace ended.
enum class TraceEnd {
    notStarted,  // the program could not be started
    exited,      // the program ended by itself (or of an exception)
    detached,    // the trace was stopped and left the program running
    ended,       // the trace was stopped and ended the program
    overran,     // the program did not end within the limit, and the trace ended it
    endedAsked,  // the caller asked it ended (a window of its chain waited for a person)
};

struct TraceResult {
    TraceEnd end = TraceEnd::notStarted;
    platform::WinError startError = 0;  // why the program could not be started
    std::uint32_t pid = 0;
    platform::WinError tieError = 0;    // why what it starts is not tied to this program's life
    std::vector<TraceLine> lines;       // the launcher's own lines
    std::optional<std::uint32_t> exitCode;  // when it ended by itself
    std::string crash;  // the exception that ended it, with its name and address
    double endedS = 0;  // when it ended or was left, since its start
};

// Called with each line as it is printed: a debug-output line with its time, or what the trace
// saw (an exception, the end).
using TraceSink = std::function<void(const std::string& line)>;

// What the trace does with the program when it is asked to stop: a traced deployment goes on
// alone; a self-test's own run is ended, so that nothing of it is left behind.
enum class OnStop { detach, end };

// Called at every look, with the seconds since the program's start and its process identifier:
// for a caller that watches what happens beside the program (its boxes, the processes of its
// chain).
using TraceLook = std::function<void(double seconds, std::uint32_t pid)>;

// The trace looks at the process list and the desktop this often.
inline constexpr std::uint32_t kLookEveryMs = 100;

struct TraceOptions {
    platform::Tie tie = platform::Tie::none;
    OnStop onStop = OnStop::detach;
    // The program is ended when it has not ended this long after its start.
    std::optional<std::uint32_t> limitMs;
    TraceLook look;
    std::uint32_t lookEveryMs = kLookEveryMs;
    // Asked after each look: true ends the program now, with the reason given as its line.
    std::function<bool(std::string& why)> endNow;
};

// Starts the program at its full path with the command line and traces it until it ends, the
// trace is stopped, or the limit is reached.
TraceResult Trace(platform::CheckWindows& windows, const std::string& program,
                  const std::string& commandLine, const TraceSink& sink,
                  const TraceOptions& options);

// "c0000005 STATUS_ACCESS_VIOLATION" and the like; the code alone where it has no known name.
std::string ExceptionName(std::uint32_t code);

// An exit code as a person reads it: "0", or "c0000005 STATUS_ACCESS_VIOLATION".
std::string ExitCodeText(std::uint32_t code);

// What a failed start means and what to do, for the common Windows errors.
std::string StartFailureAdvice(platform::WinError error);

}  // namespace check
