/*
 * Holds the launcher back until a pass finds no installer process. Each pass sleeps, refreshes the
 * list by the method suited to the Windows kind, and collects the matching entries. The kind must
 * be detected first. When a snapshot fails before rebuilding the list, the pass judges the earlier
 * entries again, so an installer seen there keeps the wait going.
 */
#include "launch/procwatch/wait_for_setup.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "launch/app/switches.h"
#include "launch/diag/debug_line.h"
#include "launch/framework/ansi_string.h"
#include "launch/procwatch/snapshot.h"

namespace {

constexpr std::uint32_t kPassSleepMs = 1000;
constexpr std::size_t kSuffixBytes = 4;
constexpr char kInstallerName[] = "SETUP.EXE";
constexpr char kFinishText[] = "finish";
constexpr char kFinishCaption[] = "msg";

// The installer processes of one pass, by identifier and upper-cased name, in list order.
using HoldingSet = std::vector<std::pair<std::uint32_t, std::string>>;

void TakeSnapshot(platform::WindowsApi& windows, ProcessList& list) {
    switch (WaitMethodFor(g_nOsKind)) {
    case WaitMethod::processStatus: SnapshotByPsapi(windows, list); break;
    case WaitMethod::toolhelp: SnapshotByToolhelp(windows, list); break;
    // The list stays as the caller handed it over; if it was empty, the wait ends after its first
    // pass.
    case WaitMethod::none: break;
    }
}

// Every entry is examined, not only up to the first installer, so that the debug output can name
// them all; whether the wait goes on is decided the same way.
void FindInstallers(platform::WindowsApi& windows, ProcessList& list, const char* suffix,
                    HoldingSet& holding) {
    holding.clear();
    for (auto& entry : list) {
        if (IsInstallerProcess(windows, entry->name, suffix)) {
            // The name is copied, already upper-cased by the test above, because the next snapshot
            // destroys the list's entries.
            holding.emplace_back(entry->pid, entry->name);
        }
    }
}

void SayWhoHolds(platform::WindowsApi& windows, std::uint32_t pass, const HoldingSet& holding) {
    diag::DebugLine line(windows);
    line << "pass " << pass << ": waiting for ";
    const char* separator = "";
    for (const auto& process : holding) {
        line << separator << process.second << " (pid " << process.first << ")";
        separator = ", ";
    }
}

}  // namespace

// The 64-bit kinds need tool-help: a 32-bit process cannot list the modules of 64-bit ones through
// the process-status library, which would drop them from the list.
WaitMethod WaitMethodFor(OsKind kind) {
    switch (kind) {
    case OS_WIN2000:
    case OS_WINXP:
    case OS_WIN2003:
    case OS_VISTA: return WaitMethod::processStatus;
    case OS_WINXP_X64:
    case OS_WIN2003_X64:
    case OS_VISTA_X64: return WaitMethod::toolhelp;
    default: return WaitMethod::none;
    }
}

const char* WaitMethodName(WaitMethod method) {
    switch (method) {
    case WaitMethod::processStatus: return "the process-status library";
    case WaitMethod::toolhelp: return "the tool-help snapshot";
    case WaitMethod::none: break;
    }
    return "no snapshot";
}

bool IsInstallerProcess(platform::WindowsApi& windows, std::string& name, const char* suffix) {
    framework::MakeUpperAnsi(windows, name);
    // The suffix must be four bytes long and upper-case to match. With ".TMP", the name
    // "setup.tmp" becomes "SETUP.TMP", 9 bytes, and is compared from position 5. A name shorter
    // than four bytes is compared whole and so cannot match such a suffix.
    const std::size_t tail = name.size() < kSuffixBytes ? 0 : name.size() - kSuffixBytes;
    return name.compare(tail, std::string::npos, suffix) == 0 || name == kInstallerName;
}

void WaitForSetup(platform::WindowsApi& windows, ProcessList& list, const char* suffix) {
    HoldingSet holding;
    HoldingSet previous;
    std::uint32_t pass = 0;
    do {
        windows.Sleep(kPassSleepMs);
        TakeSnapshot(windows, list);
        ++pass;
        FindInstallers(windows, list, suffix, holding);
        // Pairs are compared in list order, so a line appears when an identifier, a name or the
        // order changes, not on each pass.
        if (!holding.empty() && holding != previous) SayWhoHolds(windows, pass, holding);
        // After the swap, previous holds this pass's set, which the loop condition tests and the
        // next pass compares against; the older set left in holding is cleared by FindInstallers.
        std::swap(holding, previous);
    } while (!previous.empty());
    diag::DebugLine(windows) << "pass " << pass << ": no installer process left, the wait took "
                             << pass << (pass == 1 ? " pass" : " passes");
    if (g_bDebug) windows.MessageBoxA(kFinishText, kFinishCaption);
}
