/*
 * Sorts the running Windows into one OsKind, kept in the global g_nOsKind, from its version
 * numbers, its product type and, where editions share a number, whether this process runs under
 * WOW64. Until DetectOsKind has run, the global reads OS_OTHER.
 */
#include "os/os_kind.h"

#include "platform/owned.h"

OsKind g_nOsKind = OS_OTHER;

namespace {

constexpr std::uint8_t kWorkstation = 1;
constexpr std::uint8_t kServer = 3;

}  // namespace

bool IsWow64(platform::WindowsApi& windows) {
    const platform::OwnedLibrary kernel(windows, "Kernel32");
    if (kernel.Get() == 0) return false;
    int wow64 = 0;
    // Looked up at run time because older Windows lacks this export; wow64 then stays 0 and the
    // answer is false.
    const platform::FunctionAddress isWow64Process =
        windows.GetProcAddress(kernel.Get(), "IsWow64Process");
    if (isWow64Process != 0) windows.IsWow64Process(isWow64Process, windows.GetCurrentProcess(), wow64);
    return wow64 != 0;
}

void DetectOsKind(platform::WindowsApi& windows) {
    // Zeroed first: a query that fails leaves major 0, which no kind has.
    platform::VersionRecord version;
    windows.GetVersionExA(version);

    // A version that reaches no assignment, such as 6.1, leaves g_nOsKind as it was.
    if (version.major == 6) {
        if (version.minor == 0 && version.productType == kWorkstation) {
            g_nOsKind = IsWow64(windows) ? OS_VISTA_X64 : OS_VISTA;
        }
    } else if (version.major == 5) {
        switch (version.minor) {
        case 0: g_nOsKind = OS_WIN2000; break;
        case 1: g_nOsKind = OS_WINXP; break;
        case 2:
            // Version 5.2 is shared: under WOW64, product type 1 gives OS_WINXP_X64 and 3 gives
            // OS_WIN2003_X64.
            if (!IsWow64(windows)) {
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
}
