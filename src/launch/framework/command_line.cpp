#include "launch/framework/command_line.h"

namespace framework {
namespace {

bool IsSpacing(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value >= 1 && value <= ' ';
}

}  // namespace

const char* CommandLineTail(platform::WindowsApi& windows, const char* rawCommandLine) {
    const char* at = rawCommandLine;
    if (at == nullptr) return "";
    if (*at == '"') {
        ++at;
        while (*at != '\0' && *at != '"') {
            // A lead byte followed by the end of the line has no trail byte to skip.
            const bool lead = windows.IsDBCSLeadByte(static_cast<std::uint8_t>(*at));
            at += lead && at[1] != '\0' ? 2 : 1;
        }
        if (*at == '"') ++at;
    } else {
        while (*at != '\0' && !IsSpacing(*at)) ++at;
    }
    while (IsSpacing(*at)) ++at;
    return at;
}

}  // namespace framework
