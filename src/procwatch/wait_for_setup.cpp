/*
 * Blocks the caller until a pass over the running processes finds no installer among them. Each
 * pass sleeps, refreshes the list in the way g_nOsKind selects, and tests the names in it.
 */
#include "procwatch/wait_for_setup.h"

#include "app/switches.h"
#include "framework/ansi_string.h"
#include "os/os_kind.h"
#include "procwatch/snapshot.h"

namespace {

constexpr std::uint32_t kPassSleepMs = 1000;
constexpr std::size_t kSuffixBytes = 4;
constexpr char kInstallerName[] = "SETUP.EXE";
constexpr char kFinishText[] = "finish";
constexpr char kFinishCaption[] = "msg";

void TakeSnapshot(platform::WindowsApi& windows, ProcessList& list) {
    switch (g_nOsKind) {
    case OS_WIN2000:
    case OS_WINXP:
    case OS_WIN2003:
    case OS_VISTA: SnapshotByPsapi(windows, list); break;
    case OS_WINXP_X64:
    case OS_WIN2003_X64:
    case OS_VISTA_X64: SnapshotByToolhelp(windows, list); break;
    // Any other kind takes no snapshot: the list stays as the caller passed it, and an empty one
    // ends the wait after one pass.
    default: break;
    }
}

bool AnyInstallerProcess(platform::WindowsApi& windows, ProcessList& list, const char* suffix) {
    for (auto& entry : list) {
        if (IsInstallerProcess(windows, entry->name, suffix)) return true;
    }
    return false;
}

}  // namespace

bool IsInstallerProcess(platform::WindowsApi& windows, std::string& name, const char* suffix) {
    // Changes the caller's string, and so the list entry, in place; suffix has to be in upper case
    // to match.
    framework::MakeUpperAnsi(windows, name);
    // A name of 12 bytes is compared from offset 8, its last four; one of 2 bytes is compared
    // whole, as the subtraction would wrap around.
    const std::size_t tail = name.size() < kSuffixBytes ? 0 : name.size() - kSuffixBytes;
    return name.compare(tail, std::string::npos, suffix) == 0 || name == kInstallerName;
}

void WaitForSetup(platform::WindowsApi& windows, ProcessList& list, const char* suffix) {
    do {
        // Sleeping first gives a setup that was just started time to show up in the first
        // snapshot.
        windows.Sleep(kPassSleepMs);
        TakeSnapshot(windows, list);
    } while (AnyInstallerProcess(windows, list, suffix));
    if (g_bDebug) windows.MessageBoxA(kFinishText, kFinishCaption);
}
