#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/selftest/expectation.h"
#include "check/record/run_folder.h"
#include "check/trace/trace_line.h"
#include "check/trace/tracer.h"

// Judging one run of the launcher beside the stand-in installer: what it must have done on this
// Windows, item by item, each with the evidence of what happened.
namespace check {

// The times the launcher promises: a wait pass once a second, and the marker two seconds after
// the wait ends. A measured time is held to them from below (load only makes it longer) and, with
// a little room for a loaded machine, from above.
inline constexpr double kPassS = 1.0;
inline constexpr double kFinalPauseS = 2.0;
inline constexpr double kRoomS = 0.5;
// The run is timed on two clocks: the trace's (the tick count: the debug output, what was seen on
// the desktop) and the system clock (file times). Each goes in ticks of about 16 ms, so a time
// read on one may lie up to a tick before the moment it stands for.
inline constexpr double kClockTickS = 0.016;
// A box is seen to show or close up to one look after it did.
inline constexpr double kLookS = kLookEveryMs / 1000.0;

// What a run left to judge. Times are seconds since the launcher was started, on the clock each
// names.
struct RunRecord {
    MachineVersion machine;
    std::string folder;                     // the launcher's folder, ending in a backslash
    std::vector<TraceLine> trace;           // trace clock
    std::optional<std::uint32_t> exitCode;  // none when the launcher did not end by itself
    std::string crash;                      // the exception that ended it; empty when none did
    // The self-test ended a launcher that had not ended this long after its start.
    std::optional<double> endedByCheckS;
    std::vector<SetupStart> starts;         // Setup.exe and its helper, in order
    std::optional<double> helperEndedS;     // system clock: the helper's last act
    // System clock: when the run wrote c:\csb.log; none when it did not.
    std::optional<double> markerWrittenS;
    double launcherEndedS = 0;              // trace clock
    std::string logBefore;                  // c:\csb.log as the check left it before the run
    std::optional<std::string> logAfter;    // and after the run; none when there is none
    std::vector<std::string> installersLeft;  // "setup.exe (pid 1234)"
    std::string installersUnread;  // why the process list could not be read; empty: it was
};

// What a person saw of a debug-mode run (-dbg), on the trace's clock, one look at a time: when
// each box was seen showing and seen closed, and when the installer was first seen to run.
struct BoxesSeen {
    std::optional<double> runShownS, runClosedS;
    std::optional<double> finishShownS, finishClosedS;
    std::optional<double> installerStartedS;
    bool helperEndedBeforeFinish = false;  // the installer's helper had ended when "msg" showed
};

struct Item {
    std::string name;
    bool passed = false;
    std::string evidence;
};

// The items, in the order a person reads them.
std::vector<Item> Judge(const RunRecord& run);

// The debug-mode items: the "Run" box held the start of the installer, and the "msg" box, shown
// once the installer chain had ended, held the marker.
std::vector<Item> JudgeBoxes(const BoxesSeen& seen, const RunRecord& run);

// The installer command line the launcher must give in silent mode, for a launcher in folder.
std::string ExpectedCommandLine(const std::string& folder);

}  // namespace check
