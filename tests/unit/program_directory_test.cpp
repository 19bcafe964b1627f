#include <gtest/gtest.h>

#include "param_name.h"

#include <string>

#include "launch/app/launcher_app.h"
#include "launch/framework/ansi_string.h"
#include "run_launcher.h"
#include "sim/simulated_windows.h"

namespace {

struct DirectoryCase {
    const char* name;
    std::string modulePath;
    std::string directory;
    SimulatedWindows::CodePage codePage = SimulatedWindows::CodePage::Western1252;
};

class ProgramDirectoryTest : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(ProgramDirectoryTest, KeepsEverythingUpToTheLastBackslash) {
    SimulatedWindows windows;
    windows.codePage = GetParam().codePage;
    windows.modulePath = GetParam().modulePath;
    EXPECT_EQ(ProgramDirectory(windows), GetParam().directory);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ProgramDirectoryTest,
    ::testing::Values(
        DirectoryCase{"Nested", "D:\\pkg\\drv\\launch.exe", "D:\\pkg\\drv\\"},
        DirectoryCase{"RootOfDrive", "C:\\launch.exe", "C:\\"},
        DirectoryCase{"NetworkShare", "\\\\srv\\share\\launch.exe", "\\\\srv\\share\\"},
        // 0x95 0x5C is one character whose trail byte is the backslash's value.
        DirectoryCase{"TrailByteLikeBackslashIn932", "C:\\pkg\\\x95\x5C.exe", "C:\\pkg\\", k932},
        DirectoryCase{"DoubleByteDirectoryIn932", "C:\\\x83\x5C\x83\x74\x83\x67\\l.exe",
                      "C:\\\x83\x5C\x83\x74\x83\x67\\", k932},
        // Read byte by byte, the same path would give "C:\pkg\\x95\".
        DirectoryCase{"SameBytesIn1252", "C:\\pkg\\\x95\x5C.exe", "C:\\pkg\\\x95\\"},
        DirectoryCase{"NoBackslashAtAll", "launch.exe", "launch.exe"},
        DirectoryCase{"Empty", "", ""}),
    ParamName());

// Of a path that fills the 512-byte buffer without its terminating zero, 511 bytes are kept: a
// backslash as the 511th byte still ends the directory, one after it no longer does.
TEST(ProgramDirectory, PathFillingTheBufferWithoutTerminator) {
    SimulatedWindows windows;
    windows.moduleNameUnterminated = true;
    const std::string deep = "C:\\" + std::string(507, 'd') + "\\";
    ASSERT_EQ(deep.size(), 511u);
    windows.modulePath = deep + "launch.exe";
    EXPECT_EQ(ProgramDirectory(windows), deep);
    windows.modulePath = "C:\\" + std::string(600, 'd') + "\\launch.exe";
    EXPECT_EQ(ProgramDirectory(windows), "C:\\");
}

TEST(ProgramDirectory, PathCutInsideADoubleByteCharacterIn932) {
    SimulatedWindows windows;
    windows.codePage = SimulatedWindows::CodePage::Japanese932;
    windows.moduleNameUnterminated = true;
    // The buffer's last kept byte, 511th, is the lead byte of 0x8F 0xA2: it stands alone.
    windows.modulePath = "C:\\d\\" + std::string(502, 'x') + "\x8f\x8f\xa2\x8f\xa2\\x.exe";
    EXPECT_EQ(ProgramDirectory(windows), "C:\\d\\");
    windows.modulePath = "\x8f\x8f\xa2\x8f";
    EXPECT_EQ(ProgramDirectory(windows), "\x8f\x8f\xa2\x8f");
}

TEST(AnsiString, FindSkipsTrailBytes) {
    SimulatedWindows windows;
    windows.codePage = SimulatedWindows::CodePage::Japanese932;
    EXPECT_EQ(framework::FindAnsi(windows, "\x95\x5C\\", "\\"), 2);
    EXPECT_EQ(framework::FindLastAnsi(windows, "\\\x95\x5C", '\\'), 0);
    // "s-" starts on the trail byte of 0x82 0x73, so it is not there as characters.
    EXPECT_EQ(framework::FindAnsi(windows, "\x82s-s", "s-"), -1);
    EXPECT_EQ(framework::FindAnsi(windows, "\x82-s-s", "-s"), 3);
}

}  // namespace
