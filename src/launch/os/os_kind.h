#pragma once

#include "platform/windows_api.h"

// The running Windows version as the launcher tells versions apart. There is no kind 1.
using OsKind = unsigned int;
inline constexpr OsKind OS_OTHER = 0;
inline constexpr OsKind OS_WIN98 = 2;
inline constexpr OsKind OS_WINME = 3;
inline constexpr OsKind OS_WIN2000 = 4;
inline constexpr OsKind OS_WINXP = 5;
inline constexpr OsKind OS_WIN2003 = 6;
inline constexpr OsKind OS_WINXP_X64 = 7;
inline constexpr OsKind OS_WIN2003_X64 = 8;
inline constexpr OsKind OS_VISTA = 9;
inline constexpr OsKind OS_VISTA_X64 = 10;

// Set once by DetectOsKind; read by the run sequence and the installer wait.
extern OsKind g_nOsKind;

// Classifies the running Windows and stores the kind in g_nOsKind; the debug output tells the
// version record read and the kind. A failed version query classifies as OS_OTHER.
void DetectOsKind(platform::WindowsApi& windows);

// A short name of the kind for people, such as "64-bit Windows Vista".
const char* OsKindName(OsKind kind);

// True when this process is a 32-bit one on 64-bit Windows. A Windows without "IsWow64Process"
// is never 64-bit.
bool IsWow64(platform::WindowsApi& windows);
