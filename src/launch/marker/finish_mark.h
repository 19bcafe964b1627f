#pragma once

#include "platform/windows_api.h"

// The file the completion marker goes to; the installer is handed the same path in silent mode.
inline constexpr char kFinishMarkPath[] = "c:\\csb.log";

// Writes the ten marker bytes, "finish !!" and a zero byte, at the start of the marker file,
// creating it when absent and leaving every byte after the tenth as it was. Every failure is
// swallowed: nothing leaves this function and nothing is shown; the debug output tells what
// happened.
//
// On Windows NT (every kind but 98 and Me) the marker goes only into a plain file: the path is
// opened without following a symbolic link or junction, and nothing is written when it is one,
// or a directory, or a file with more than one hard link. The launcher often runs with rights
// that the user who may have planted such a link lacks, and the write would land in a file the
// user could not otherwise change. 98 and Me have no links, and no such open.
void WriteFinishMark(platform::WindowsApi& windows);
