#include <gtest/gtest.h>

#include "param_name.h"

#include <string>

#include "marker/finish_mark.h"
#include "run_launcher.h"

namespace {

const std::string kMarker("finish !!\0", 10);

struct MarkerCase {
    const char* name;
    bool exists;
    std::string before;
    std::string after;
};

class FinishMarkTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(FinishMarkTest, ReplacesTheFirstTenBytesOnly) {
    SimulatedWindows windows;
    if (GetParam().exists) windows.FileAt(kFinishMarkPath).bytes = GetParam().before;
    WriteFinishMark(windows);
    EXPECT_EQ(windows.FileAt(kFinishMarkPath).bytes, GetParam().after);
    EXPECT_EQ(windows.openHandles(), 0);
}

const std::string kLongLog = std::string(500, 'L');

INSTANTIATE_TEST_SUITE_P(
    Files, FinishMarkTest,
    ::testing::Values(MarkerCase{"Absent", false, "", kMarker},
                      MarkerCase{"Empty", true, "", kMarker},
                      MarkerCase{"ThreeBytes", true, "abc", kMarker},
                      MarkerCase{"TenBytes", true, "0123456789", kMarker},
                      MarkerCase{"FiveHundredBytes", true, kLongLog,
                                 kMarker + kLongLog.substr(10)}),
    ParamName());

struct FailureCase {
    const char* name;
    void (*script)(SimulatedWindows::File&);
    std::string after;
};

class FinishMarkFailureTest : public ::testing::TestWithParam<FailureCase> {};

// Every failure is swallowed, shows nothing, and leaves no handle open.
TEST_P(FinishMarkFailureTest, RunStillEndsWithZero) {
    SimulatedWindows windows;
    SimulatedWindows::File& file = windows.FileAt(kFinishMarkPath);
    file.bytes = "previous log";
    GetParam().script(file);

    EXPECT_EQ(RunLauncher(windows), 0);
    EXPECT_EQ(windows.FileAt(kFinishMarkPath).bytes, GetParam().after);
    EXPECT_TRUE(windows.messageBoxes.empty());
    EXPECT_EQ(windows.openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FinishMarkFailureTest,
    ::testing::Values(
        FailureCase{"LockedByAnotherProcess", [](auto& f) { f.lockedByOther = true; },
                    "previous log"},
        FailureCase{"OpenFails", [](auto& f) { f.failOpen = true; }, "previous log"},
        FailureCase{"WriteFails", [](auto& f) { f.failWrite = true; }, "previous log"},
        FailureCase{"ShortWrite", [](auto& f) { f.shortWrite = true; },
                    kMarker.substr(0, 9) + "log"},
        FailureCase{"CloseFails", [](auto& f) { f.failClose = true; }, kMarker + "og"}),
    ParamName());

}  // namespace
