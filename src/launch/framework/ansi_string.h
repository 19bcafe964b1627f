#pragma once

#include <string>

#include "platform/windows_api.h"

// Helpers for 8-bit strings in the system's ANSI code page. They go character by character, so
// the second byte of a double-byte character is never taken for a single-byte character such as
// the backslash, and a double-byte character is never split. Lengths and positions are in bytes.
namespace framework {

// Byte position of the last character equal to the single-byte character wanted, or -1.
int FindLastAnsi(platform::WindowsApi& windows, const std::string& text, char wanted);

// Byte position of the first occurrence of wanted that starts on a character boundary, or -1.
int FindAnsi(platform::WindowsApi& windows, const std::string& text, const std::string& wanted);

// Upper-cases every character in place through the code page's own mapping.
void MakeUpperAnsi(platform::WindowsApi& windows, std::string& text);

}  // namespace framework
