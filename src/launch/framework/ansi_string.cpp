#include "launch/framework/ansi_string.h"

namespace framework {
namespace {

// Length in bytes of the character that starts at position, never past the end of the text.
std::size_t CharacterLength(platform::WindowsApi& windows, const std::string& text,
                            std::size_t position) {
    // A lead byte at the very end has no trail byte: it stands alone.
    const bool lead = windows.IsDBCSLeadByte(static_cast<std::uint8_t>(text[position]));
    return lead && position + 1 < text.size() ? 2 : 1;
}

}  // namespace

int FindLastAnsi(platform::WindowsApi& windows, const std::string& text, char wanted) {
    int last = -1;
    for (std::size_t at = 0; at < text.size(); at += CharacterLength(windows, text, at)) {
        if (text[at] == wanted) last = static_cast<int>(at);
    }
    return last;
}

int FindAnsi(platform::WindowsApi& windows, const std::string& text, const std::string& wanted) {
    if (wanted.empty()) return 0;
    for (std::size_t at = 0; at < text.size(); at += CharacterLength(windows, text, at)) {
        if (text.compare(at, wanted.size(), wanted) == 0) return static_cast<int>(at);
    }
    return -1;
}

void MakeUpperAnsi(platform::WindowsApi& windows, std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = CharacterLength(windows, text, at);
        windows.CharUpperBuffA(&text[at], static_cast<std::uint32_t>(length));
        at += length;
    }
}

}  // namespace framework
