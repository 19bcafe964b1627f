#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/simulated_windows.h"

// The fuzzers' inputs: the first byte picks the code page (odd: 932, even: 1252), the rest is
// the text under test.
struct FuzzInput {
    SimulatedWindows::CodePage codePage;
    std::string text;
};

inline FuzzInput ReadFuzzInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {SimulatedWindows::CodePage::Western1252, std::string()};
    return {(data[0] & 1) != 0 ? SimulatedWindows::CodePage::Japanese932
                               : SimulatedWindows::CodePage::Western1252,
            std::string(reinterpret_cast<const char*>(data + 1), size - 1)};
}

// Whether position starts a character of the text in the code page.
inline bool StartsCharacter(SimulatedWindows& windows, const std::string& text,
                            std::size_t position) {
    std::size_t at = 0;
    while (at < position) at += windows.IsDBCSLeadByte(static_cast<std::uint8_t>(text[at])) &&
                                        at + 1 < text.size()
                                    ? 2
                                    : 1;
    return at == position;
}

#define FUZZ_CHECK(condition) \
    do {                      \
        if (!(condition)) __builtin_trap(); \
    } while (false)
