#pragma once

#include "platform/windows_api.h"

// The file the completion marker goes to; the installer is handed the same path in silent mode.
inline constexpr char kFinishMarkPath[] = "c:\\csb.log";

// Writes the ten marker bytes, "finish !!" and a zero byte, at the start of the marker file,
// creating it when absent and leaving every byte after the tenth as it was. Every failure is
// swallowed: nothing leaves this function and nothing is shown.
void WriteFinishMark(platform::WindowsApi& windows);
