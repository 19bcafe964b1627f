#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/expectation.h"
#include "check/trace_line.h"

// Judging one run of the launcher beside the stand-in installer: what it must have done on this
// Windows, item by item, each with the evidence that shows it.
namespace check {

// The times the launcher promises: a wait pass once a second, and the marker two seconds after
// the wait ends. A measured time is held to them from below (load only makes it longer) and, with
// a little room for a loaded machine, from above.
inline constexpr double kPassS = 1.0;
inline constexpr double kFinalPauseS = 2.0;
inline constexpr double kRoomS = 0.5;
// File times and the trace's clock are coarse (milliseconds to a clock tick).
inline constexpr double kClockResolutionS = 0.02;

// One start of the stand-in installer, as it logged it.
struct SetupStart {
    std::string commandLine;
    std::string currentDirectory;
    std::string showWindow;  // the window state it was asked for: "0" is hidden
    std::uint32_t pid = 0;
};

// The starts the stand-in installer logged ("command line: ...", one field a line); a record
// still being written is not one yet.
std::vector<SetupStart> ParseSetupLog(const std::string& text);

// What a run left to judge. Times are seconds since the launcher was started, on one clock.
struct RunRecord {
    MachineVersion machine;
    std::string folder;  // the launcher's folder, ending in a backslash
    std::vector<TraceLine> trace;
    std::optional<std::uint32_t> exitCode;  // none when the launcher did not end
    std::string crash;                      // the exception that ended it; empty when none did
    std::vector<SetupStart> starts;         // Setup.exe and its helper, in order
    std::optional<double> helperEndedS;     // the helper's last act
    std::optional<double> markerWrittenS;   // c:\csb.log last written
    double launcherEndedS = 0;
    std::string logBefore;                  // c:\csb.log as the check left it before the run
    std::optional<std::string> logAfter;    // and after the run; none when there is none
    std::vector<std::string> installersLeft;  // "setup.exe (pid 1234)"
};

// What a person saw of a debug-mode run (-dbg), on the trace's clock: when each box showed and
// was closed, and when the installer first ran.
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
