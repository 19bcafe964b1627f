/*
 * Two process-wide flags start with silent on and debug off; evaluating the tail only moves each
 * away from that start, so a later call cannot bring it back.
 */
#include "launch/app/switches.h"

#include "launch/framework/ansi_string.h"

int g_bSilent = 1;
int g_bDebug = 0;

namespace {

bool Contains(platform::WindowsApi& windows, const std::string& text, const char* wanted) {
    return framework::FindAnsi(windows, text, wanted) >= 0;
}

}  // namespace

void EvaluateSwitches(platform::WindowsApi& windows, const std::string& tail) {
    if (!Contains(windows, tail, "-s") && !Contains(windows, tail, "-S")) g_bSilent = 0;
    if (Contains(windows, tail, "-dbg") || Contains(windows, tail, "-DBG")) g_bDebug = 1;
}
