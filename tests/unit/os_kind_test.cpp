/*
 * Checks how a Windows version record is turned into an OsKind, and when the WOW64 probe is
 * consulted for it. Each test scripts a SimulatedWindows, runs DetectOsKind or IsWow64 against it,
 * then reads the result together with the simulation's record of library loads and lookups.
 * DetectOsKind leaves its answer in the global g_nOsKind, so StartFreshProcess has to come before
 * each call, or a kind left by an earlier test could pass for a new result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "launch/os/os_kind.h"
#include "run_launcher.h"

namespace {

struct KindCase {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint8_t productType;
    // What the simulated machine would answer if probed; rows that expect no probe set it too, to
    // show that it has no influence there.
    bool wow64;
    OsKind expected;
    bool probes;  // whether the WOW64 probe runs for this version
};

class DetectOsKindTest : public ::testing::TestWithParam<KindCase> {};

// Counts by exact name, so a load under another spelling, such as "kernel32.dll", would not be
// counted.
int KernelLoads(const SimulatedWindows& windows) {
    return static_cast<int>(std::count(windows.librariesLoaded.begin(),
                                       windows.librariesLoaded.end(), std::string("Kernel32")));
}

TEST_P(DetectOsKindTest, ClassifiesTheVersionRecord) {
    const KindCase& c = GetParam();
    SimulatedWindows windows;
    windows.version = {c.major, c.minor, c.productType};
    windows.wow64 = c.wow64;
    StartFreshProcess();

    DetectOsKind(windows);

    EXPECT_EQ(g_nOsKind, c.expected);
    EXPECT_EQ(KernelLoads(windows), c.probes ? 1 : 0);
    EXPECT_EQ(windows.loadedLibraries(), 0) << "the probe releases Kernel32 again";
}

// The probe's answer decides only within 5.2 and workstation 6.0. For example, 5.2 with product
// type 1 is OS_WIN2003 without WOW64 and OS_WINXP_X64 with it, while product type 2 goes from
// OS_WIN2003 to OS_OTHER.
INSTANTIATE_TEST_SUITE_P(
    VersionTable, DetectOsKindTest,
    ::testing::Values(
        KindCase{4, 10, 1, false, OS_WIN98, false}, KindCase{4, 10, 1, true, OS_WIN98, false},
        KindCase{4, 90, 1, false, OS_WINME, false}, KindCase{4, 0, 1, false, OS_OTHER, false},
        KindCase{5, 0, 1, true, OS_WIN2000, false}, KindCase{5, 1, 1, true, OS_WINXP, false},
        KindCase{5, 1, 3, false, OS_WINXP, false},
        KindCase{5, 2, 1, false, OS_WIN2003, true}, KindCase{5, 2, 3, false, OS_WIN2003, true},
        KindCase{5, 2, 2, false, OS_WIN2003, true},
        KindCase{5, 2, 1, true, OS_WINXP_X64, true},
        KindCase{5, 2, 3, true, OS_WIN2003_X64, true}, KindCase{5, 2, 2, true, OS_OTHER, true},
        KindCase{5, 3, 1, false, OS_OTHER, false},
        KindCase{6, 0, 1, false, OS_VISTA, true}, KindCase{6, 0, 1, true, OS_VISTA_X64, true},
        KindCase{6, 0, 3, false, OS_OTHER, false}, KindCase{6, 0, 2, true, OS_OTHER, false},
        KindCase{6, 1, 1, false, OS_OTHER, false}, KindCase{6, 2, 1, true, OS_OTHER, false},
        KindCase{6, 3, 1, false, OS_OTHER, false},
        KindCase{3, 51, 1, false, OS_OTHER, false}, KindCase{7, 0, 1, false, OS_OTHER, false},
        KindCase{10, 0, 1, false, OS_OTHER, false}));

// A record that was never filled is no version: nothing is probed for it.
TEST(DetectOsKind, FailedVersionQueryIsOther) {
    SimulatedWindows windows;
    // Were this record read despite the failure, 5.2.1 with WOW64 would give OS_WINXP_X64 and load
    // Kernel32.
    windows.version = {5, 2, 1};
    windows.wow64 = true;
    windows.versionQueryFails = true;
    StartFreshProcess();
    DetectOsKind(windows);
    EXPECT_EQ(g_nOsKind, OS_OTHER);
    EXPECT_TRUE(windows.librariesLoaded.empty());
}

TEST(IsWow64, AnswersFromTheProbe) {
    SimulatedWindows windows;
    windows.wow64 = true;
    EXPECT_TRUE(IsWow64(windows));
    // Changing the answer on the same object shows that IsWow64 asks anew on each call.
    windows.wow64 = false;
    EXPECT_FALSE(IsWow64(windows));
}

TEST(IsWow64, WindowsWithoutTheProbeIsNeverWow64) {
    SimulatedWindows windows;
    windows.wow64 = true;
    windows.RemoveFunction(windows.KernelPath(), "IsWow64Process");
    EXPECT_FALSE(IsWow64(windows));
    EXPECT_EQ(windows.librariesLoaded, std::vector<std::string>{"Kernel32"});
    EXPECT_EQ(windows.functionsLookedUp, std::vector<std::string>{"IsWow64Process"});
    // This resets only the globals; the simulation keeps its missing function and its earlier load
    // records.
    StartFreshProcess();
    windows.version = {5, 2, 1};
    DetectOsKind(windows);
    EXPECT_EQ(g_nOsKind, OS_WIN2003);
    EXPECT_EQ(windows.loadedLibraries(), 0);
}

// Nothing is looked up in a library that did not load, and nothing is released.
TEST(IsWow64, KernelThatCannotBeLoadedIsNotWow64) {
    SimulatedWindows windows;
    windows.wow64 = true;
    windows.RemoveLibrary(windows.KernelPath());
    EXPECT_FALSE(IsWow64(windows));
    // The list holds attempts, failed ones included, whereas loadedLibraries() tells what is still
    // held.
    EXPECT_EQ(windows.librariesLoaded, std::vector<std::string>{"Kernel32"});
    EXPECT_TRUE(windows.functionsLookedUp.empty());
    EXPECT_EQ(windows.loadedLibraries(), 0);
}

}  // namespace
