/*
 * Turns numbers into text and back with plain arithmetic and std::string. Padding goes in at the
 * front, and text already longer than asked for is kept whole, never cut.
 */
#include "check/common/text.h"

#include <cmath>

namespace check {

std::string HexText(std::uint64_t value, int digits) {
    std::string text;
    // The body runs before the test, so zero still gives one digit to pad.
    do {
        text.insert(text.begin(), "0123456789abcdef"[value % 16]);
        value /= 16;
    } while (value != 0);
    if (static_cast<int>(text.size()) < digits) {
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    }
    return text;
}

std::string FixedText(double value, int decimals, int width) {
    double scale = 1;
    for (int place = 0; place < decimals; ++place) scale *= 10;
    const bool negative = value < 0;
    // Rounds once, on the scaled magnitude: 2.0151 with 3 decimals becomes 2015, which splits into
    // 2 and 15, and the 15 is padded to "015".
    const auto scaled = static_cast<std::uint64_t>(std::llround(std::fabs(value) * scale));
    const auto whole = scaled / static_cast<std::uint64_t>(scale);
    // A value that rounds to zero loses its sign: -0.0004 with 3 decimals is "0.000".
    std::string text = (negative && scaled != 0 ? "-" : "") + std::to_string(whole);
    if (decimals > 0) {
        text += "." + PaddedText(static_cast<std::uint32_t>(scaled % static_cast<std::uint64_t>(scale)),
                                 decimals);
    }
    if (static_cast<int>(text.size()) < width) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    }
    return text;
}

std::string PaddedText(std::uint32_t value, int digits) {
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) < digits) {
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    }
    return text;
}

bool ReadWhole(const std::string& text, std::uint64_t& number) {
    // The largest 64-bit number has 20 digits; leading zeros count towards that length too.
    if (text.empty() || text.size() > 20) return false;
    number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, which would wrap silently: after 1844674407370955161 a 5
        // still fits and a 6 is refused.
        if (number > (~std::uint64_t{0} - digit) / 10) return false;
        number = number * 10 + digit;
    }
    return true;
}

std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    }
    return text;
}

}  // namespace check
