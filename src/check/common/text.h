#pragma once

#include <cstdint>
#include <string>

// Numbers as launchcheck prints them, without the C runtime's printf family: Windows' own C
// runtime lacks parts of it on the oldest versions launchcheck runs on, and mingw-w64's
// replacement links code under terms not reviewed for the release.
namespace check {

// In lower-case hex, at least digits long: "c0000005".
std::string HexText(std::uint64_t value, int digits = 8);
// Rounded to decimals places, right-aligned in width: FixedText(2.0151, 3, 7) is "  2.015".
std::string FixedText(double value, int decimals, int width = 0);
// With leading zeros to digits: PaddedText(3, 2) is "03".
std::string PaddedText(std::uint32_t value, int digits);
// The unsigned number that text is, whole; false when it is anything else.
bool ReadWhole(const std::string& text, std::uint64_t& number);

// ASCII letters in upper case, the rest as it is: how Windows compares the names and paths that
// launchcheck makes and reads (its own folders, the stand-in's names).
std::string UpperAscii(std::string text);

}  // namespace check
