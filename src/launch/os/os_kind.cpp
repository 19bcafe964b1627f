/*
 * Maps the version record to one kind, stores it in the global and reports both in one debug line.
 * Major and minor numbers decide most cases; the product type and the WOW64 probe separate
 * versions that share numbers. Combinations without a branch leave the global alone, so it keeps
 * its initial OS_OTHER on a first call.
 */
#include "launch/os/os_kind.h"

#include "launch/diag/debug_line.h"
#include "platform/owned.h"

OsKind g_nOsKind = OS_OTHER;

namespace {

constexpr std::uint8_t kWorkstation = 1;
constexpr std::uint8_t kServer = 3;

// The answer of the WOW64 probe, asked at most once and only where the version needs it.
class Wow64Answer {
public:
    explicit Wow64Answer(platform::WindowsApi& windows) : windows_(windows) {}
    bool Get() {
        // The first call stores the answer and later calls reuse it, so the kernel library is not
        // loaded again.
        if (state_ == unasked) state_ = IsWow64(windows_) ? yes : no;
        return state_ == yes;
    }
    // Never triggers the probe itself: the text stays empty when classification did not need the
    // answer.
    const char* Describe() const {
        return state_ == unasked ? "" : state_ == yes ? ", WOW64" : ", no WOW64";
    }

private:
    platform::WindowsApi& windows_;
    enum { unasked, yes, no } state_ = unasked;
};

}  // namespace

const char* OsKindName(OsKind kind) {
    switch (kind) {
    case OS_WIN98: return "Windows 98";
    case OS_WINME: return "Windows Me";
    case OS_WIN2000: return "Windows 2000";
    case OS_WINXP: return "Windows XP";
    case OS_WIN2003: return "Windows Server 2003";
    case OS_WINXP_X64: return "64-bit Windows XP";
    case OS_WIN2003_X64: return "64-bit Windows Server 2003";
    case OS_VISTA: return "Windows Vista";
    case OS_VISTA_X64: return "64-bit Windows Vista";
    default: return "other Windows";
    }
}

bool IsWow64(platform::WindowsApi& windows) {
    const platform::OwnedLibrary kernel(windows, "Kernel32");
    if (kernel.Get() == 0) return false;
    // Stays 0 when the function is absent or the call does not set it, so both count as not WOW64.
    int wow64 = 0;
    // Looked up at run time because older Windows versions do not export it, and a static import
    // would keep the program from starting there.
    const platform::FunctionAddress isWow64Process =
        windows.GetProcAddress(kernel.Get(), "IsWow64Process");
    if (isWow64Process != 0) windows.IsWow64Process(isWow64Process, windows.GetCurrentProcess(), wow64);
    return wow64 != 0;
}

void DetectOsKind(platform::WindowsApi& windows) {
    // Zeroed first: a query that fails leaves major 0, which no kind has.
    platform::VersionRecord version;
    const bool read = windows.GetVersionExA(version);
    Wow64Answer wow64(windows);

    if (version.major == 6) {
        // Version 6.0 on a server, and any later 6.x such as 6.1, matches nothing here and the
        // kind stays as it was.
        if (version.minor == 0 && version.productType == kWorkstation) {
            g_nOsKind = wow64.Get() ? OS_VISTA_X64 : OS_VISTA;
        }
    } else if (version.major == 5) {
        switch (version.minor) {
        case 0: g_nOsKind = OS_WIN2000; break;
        case 1: g_nOsKind = OS_WINXP; break;
        case 2:
            // Version 5.2 is shared by Server 2003 and 64-bit XP. With WOW64 and product type 1
            // the result is kind 7, reported as "Windows 5.2, product type 1, WOW64: kind 7
            // (64-bit Windows XP)".
            if (!wow64.Get()) {
                g_nOsKind = OS_WIN2003;
            } else if (version.productType == kWorkstation) {
                g_nOsKind = OS_WINXP_X64;
            } else if (version.productType == kServer) {
                g_nOsKind = OS_WIN2003_X64;
            }
            break;
        default: g_nOsKind = OS_OTHER; break;
        }
    } else if (version.major == 4) {
        if (version.minor == 10) {
            g_nOsKind = OS_WIN98;
        } else if (version.minor == 90) {
            g_nOsKind = OS_WINME;
        } else {
            g_nOsKind = OS_OTHER;
        }
    }

    // A named object, so that both parts below join one line, sent when the function returns.
    diag::DebugLine line(windows);
    if (read) {
        line << "Windows " << version.major << "." << version.minor << ", product type "
             << version.productType << wow64.Describe();
    } else {
        line << "the version query failed";
    }
    line << ": kind " << g_nOsKind << " (" << OsKindName(g_nOsKind) << ")";
}
