/*
 * Maps a Windows version, product type and WOW64 flag to what the launcher is expected to do
 * there, and puts versions and watch methods into words. The judge compares the launcher's trace
 * with sentences built from these kinds and method texts, so rewording a method here changes which
 * trace line passes.
 */
#include "check/selftest/expectation.h"

#include "check/common/text.h"

namespace check {
namespace {

constexpr std::uint8_t kWorkstation = 1;
constexpr std::uint8_t kServer = 3;

}  // namespace

Expectation ExpectationFor(const MachineVersion& m) {
    const auto is = [&](std::uint32_t major, std::uint32_t minor) {
        return m.major == major && m.minor == minor;
    };
    // 98 and Me run no WOW64; 2000 and XP are told apart by version alone.
    if (is(4, 10)) return {2, "Windows 98", false, WatchMethod::none};
    if (is(4, 90)) return {3, "Windows Me", false, WatchMethod::none};
    if (is(5, 0)) return {4, "Windows 2000", true, WatchMethod::processStatus};
    if (is(5, 1)) return {5, "Windows XP", true, WatchMethod::processStatus};
    // Version 5.2 is shared by several systems, so WOW64 is asked first and the product type
    // second: with WOW64, type 1 gives kind 7, type 3 gives kind 8, and type 2 falls through to
    // kind 0.
    if (is(5, 2)) {
        if (!m.wow64) return {6, "Windows Server 2003", false, WatchMethod::processStatus};
        if (m.productType == kWorkstation) {
            return {7, "64-bit Windows XP", false, WatchMethod::toolhelp};
        }
        if (m.productType == kServer) {
            return {8, "64-bit Windows Server 2003", false, WatchMethod::toolhelp};
        }
        return {0, "other Windows", false, WatchMethod::none};
    }
    if (is(6, 0) && m.productType == kWorkstation) {
        return m.wow64 ? Expectation{10, "64-bit Windows Vista", true, WatchMethod::toolhelp}
                       : Expectation{9, "Windows Vista", true, WatchMethod::processStatus};
    }
    // Whatever the table does not list ends here, such as 6.1, or 6.0 on a server: kind 0, with no
    // installer expected.
    return {0, "other Windows", false, WatchMethod::none};
}

const char* WatchMethodText(WatchMethod method) {
    switch (method) {
    case WatchMethod::processStatus: return "the process-status library";
    case WatchMethod::toolhelp: return "the tool-help snapshot";
    case WatchMethod::none: break;
    }
    return "no snapshot";
}

std::string Describe(const MachineVersion& m) {
    const char* type = m.productType == kWorkstation ? "workstation"
                       : m.productType == kServer    ? "server"
                       : m.productType == 2          ? "domain controller"
                                                     : "product type unknown";
    return "Windows " + std::to_string(m.major) + "." + std::to_string(m.minor) + " (build " +
           std::to_string(m.build) + "), " + type + (m.wow64 ? ", WOW64" : ", no WOW64");
}

bool LauncherWaitsFor(const std::string& name) {
    const std::string upper = UpperAscii(name);
    // The size test keeps size() - 4 from wrapping round on names shorter than four characters.
    return upper == "SETUP.EXE" ||
           (upper.size() >= 4 && upper.compare(upper.size() - 4, 4, ".TMP") == 0);
}

}  // namespace check
