#pragma once

#include "platform/windows_api.h"

namespace framework {

// The command-line tail: the raw command line without the program's own name and the spacing
// after it. A name in double quotes ends at the closing quote, which is skipped too (a double-byte
// character is never split while scanning); an unquoted name ends at the first byte from 1 to 32.
// Every byte from 1 to 32 after the name is skipped. The result points into the raw line.
const char* CommandLineTail(platform::WindowsApi& windows, const char* rawCommandLine);

}  // namespace framework
