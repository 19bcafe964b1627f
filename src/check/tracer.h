#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "check/check_windows.h"
#include "check/trace_line.h"

// Runs a program as its debugger and keeps every line it hands to the debug output, with its
// time: the launcher's voice where no viewer listens.
namespace check {

struct TraceResult {
    std::uint32_t startError = 0;  // the Windows error when the program could not be started
    std::vector<TraceLine> lines;  // the launcher's own lines
    std::optional<std::uint32_t> exitCode;
    std::string crash;  // the exception that ended it, with its name and address
    bool detached = false;  // the trace stopped and left the program running
    double endedS = 0;      // when it ended or was left
};

// Called with each line as it is printed: a debug-output line with its time, or what the trace
// saw (an exception, the end).
using TraceSink = std::function<void(const std::string& line)>;

// What the trace does with the program when it is asked to stop: a traced deployment goes on
// alone; a self-test's own run is ended, so that nothing of it is left behind.
enum class OnStop { detach, terminate };

// Called about ten times a second while the program runs, with the seconds since its start: for
// a caller that watches what the program shows.
using TracePoll = std::function<void(double seconds)>;

TraceResult Trace(CheckWindows& windows, const std::string& commandLine, const std::string& folder,
                  const TraceSink& sink, OnStop onStop = OnStop::detach,
                  const TracePoll& poll = nullptr);

// "c0000005 STATUS_ACCESS_VIOLATION" and the like; the code alone where it has no known name.
std::string ExceptionName(std::uint32_t code);

// An exit code as a person reads it: "0", or "c0000005 STATUS_ACCESS_VIOLATION".
std::string ExitCodeText(std::uint32_t code);

// What a failed start means and what to do, for the common Windows errors.
std::string StartFailureAdvice(std::uint32_t error);

}  // namespace check
