/*
 * Gathers the prefix and chained pieces in memory and hands them over as one line when the object
 * dies, so a named object stays quiet until its scope ends.
 */
#include "launch/diag/debug_line.h"

namespace diag {

DebugLine::DebugLine(platform::WindowsApi& windows) : windows_(windows), line_(kPrefix) {}

DebugLine::~DebugLine() {
    line_ += '\n';
    windows_.OutputDebugStringA(line_.c_str());
}

DebugLine& DebugLine::operator<<(const char* text) {
    line_ += text;
    return *this;
}

DebugLine& DebugLine::operator<<(const std::string& text) {
    line_ += text;
    return *this;
}

DebugLine& DebugLine::operator<<(std::uint32_t number) {
    line_ += std::to_string(number);
    return *this;
}

}  // namespace diag
