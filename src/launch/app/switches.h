#pragma once

#include <string>

#include "platform/windows_api.h"

// Silent mode hands the installer its own silent switches; it is on unless the command line
// turns it off by not asking for it. Debug mode shows the installer command line and the end of
// the wait in message boxes.
extern int g_bSilent;
extern int g_bDebug;

// Sets the switches from the command-line tail: "-s" or "-S" anywhere keeps silent mode on,
// otherwise it goes off; "-dbg" or "-DBG" anywhere turns debug mode on. The searches are plain
// case-sensitive substring searches, so a longer word containing a switch counts too.
void EvaluateSwitches(platform::WindowsApi& windows, const std::string& tail);
