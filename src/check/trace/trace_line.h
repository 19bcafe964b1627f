#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The launcher's debug output as the trace sees it: one line per event, each with its time.
namespace check {

inline constexpr char kLauncherPrefix[] = "launch: ";

struct TraceLine {
    double seconds = 0;  // since the launcher was started
    std::string text;    // without the launcher's prefix and the line end
};

// The text of one debug-output string if it is one of the launcher's lines; false otherwise.
bool LauncherText(const std::string& raw, std::string& text);

// How a trace line is printed and logged: "  2.015 s  launch: marker written: ...".
std::string FormatTraceLine(double seconds, const std::string& raw);

// The first line that begins so, or nullptr.
const TraceLine* FindLine(const std::vector<TraceLine>& trace, const std::string& beginning);

}  // namespace check
