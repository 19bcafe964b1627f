/*
 * Recognises the launcher's lines in debug output by their prefix, formats lines for printing and
 * searches those a trace kept.
 */
#include "check/trace/trace_line.h"

#include "check/common/text.h"

namespace check {

bool LauncherText(const std::string& raw, std::string& text) {
    // The minus one leaves out the terminating zero; a raw shorter than the prefix does not match,
    // and text then stays untouched.
    if (raw.compare(0, sizeof kLauncherPrefix - 1, kLauncherPrefix) != 0) return false;
    text = raw.substr(sizeof kLauncherPrefix - 1);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return true;
}

std::string FormatTraceLine(double seconds, const std::string& raw) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return FixedText(seconds, 3, 7) + " s  " + line;
}

const TraceLine* FindLine(const std::vector<TraceLine>& trace, const std::string& beginning) {
    for (const TraceLine& line : trace) {
        if (line.text.compare(0, beginning.size(), beginning) == 0) return &line;
    }
    return nullptr;
}

}  // namespace check
