/*
 * Checks how a raw command line becomes the two switch settings. CommandLineTail cuts the program
 * name off the line, and EvaluateSwitches looks for the silent and debug switches in a tail. The
 * two are tested apart, each over its own table: the first compares the returned text, the second
 * reads g_bSilent and g_bDebug afterwards. No row runs the whole launcher.
 */
#include <gtest/gtest.h>

#include "param_name.h"

#include <string>

#include "launch/framework/command_line.h"
#include "run_launcher.h"

namespace {

struct TailCase {
    const char* name;
    std::string raw;
    std::string tail;
    // Rows that leave this out are scanned as Western text, where each byte is a character of its
    // own.
    SimulatedWindows::CodePage codePage = SimulatedWindows::CodePage::Western1252;
};

class CommandLineTailTest : public ::testing::TestWithParam<TailCase> {};

// The line is read where Windows keeps it, whose terminating zero ends the buffer: a scan that
// runs past it is caught.
TEST_P(CommandLineTailTest, CutsTheProgramName) {
    SimulatedWindows windows;
    windows.codePage = GetParam().codePage;
    windows.commandLine = GetParam().raw;
    EXPECT_EQ(framework::CommandLineTail(windows, windows.GetCommandLineA()), GetParam().tail);
}

// Without an opening quote the name ends at the first space or control byte, so "C:\My
// Files\launch.exe -dbg" loses just "C:\My". Blanks and control bytes are skipped up to the tail's
// first character; later ones stay, as the tab in "-s\tx" does. A quote that is never closed takes
// the whole line as the name and leaves an empty tail.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTailTest,
    ::testing::Values(
        TailCase{"QuotedName", "\"launch.exe\" -s -dbg", "-s -dbg"},
        TailCase{"QuotedNameWithSpaces", "\"C:\\My Files\\launch.exe\"  -S", "-S"},
        TailCase{"QuotedNameNoSpaceBeforeTail", "\"C:\\a b\\launch.exe\"-s", "-s"},
        TailCase{"UnquotedName", "C:\\pkg\\launch.exe -s", "-s"},
        TailCase{"UnquotedPathWithSpace", "C:\\My Files\\launch.exe -dbg",
                 "Files\\launch.exe -dbg"},
        TailCase{"TabsAndControlBytes", "launch.exe\t\x01\x1f -s\tx", "-s\tx"},
        TailCase{"ControlByteEndsUnquotedName", "launch.exe\x02-s", "-s"},
        TailCase{"EmptyTail", "\"C:\\pkg\\launch.exe\"", ""},
        TailCase{"OnlySpacesAfterName", "launch.exe    ", ""},
        TailCase{"QuotesAndCaseKept", "launch.exe  \"A B\"  -Dbg ", "\"A B\"  -Dbg "},
        TailCase{"UnbalancedQuote", "\"C:\\pkg\\launch.exe -s", ""},
        TailCase{"EmptyLine", "", ""},
        TailCase{"OnlySpaces", "   ", ""},
        TailCase{"LoneQuote", "\"", ""},
        // 0x95 0x5C is one character in 932: its trail byte is no closing quote here, and 0x81
        // 0x22 is not a quote either.
        TailCase{"DoubleByteNameIn932", "\"C:\\\x95\x5C\\\x81\x22x.exe\" -s", "-s", k932},
        TailCase{"LeadByteAtEndIn932", "\"C:\\x\x81", "", k932}),
    ParamName());

TEST(CommandLineTail, VeryLongLine) {
    SimulatedWindows windows;
    windows.commandLine = "\"" + std::string(40000, 'a') + "\" " + std::string(40000, 'b');
    EXPECT_EQ(std::string(framework::CommandLineTail(windows, windows.GetCommandLineA())),
              std::string(40000, 'b'));
}

struct SwitchCase {
    const char* tail;
    int silent;
    int debug;
};

class SwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTest, SetsSilentAndDebug) {
    SimulatedWindows windows;
    // Both switches are globals that outlive a row, so each row starts from fresh process state.
    StartFreshProcess();
    EvaluateSwitches(windows, GetParam().tail);
    EXPECT_EQ(g_bSilent, GetParam().silent);
    EXPECT_EQ(g_bDebug, GetParam().debug);
}

// A switch counts wherever it stands in the tail, even inside a longer word or quotes: "--silent"
// holds "-s", and "x-dbgy" holds "-dbg". The debug switch matches in all lower or all upper case,
// so "-Dbg" and "-dBG" set nothing.
INSTANTIATE_TEST_SUITE_P(
    Tails, SwitchTest,
    ::testing::Values(SwitchCase{"", 0, 0}, SwitchCase{"-s", 1, 0}, SwitchCase{"-S", 1, 0},
                      SwitchCase{"-dbg", 0, 1}, SwitchCase{"-DBG", 0, 1},
                      SwitchCase{"-Dbg", 0, 0}, SwitchCase{"-dBG", 0, 0},
                      SwitchCase{"-s -dbg", 1, 1}, SwitchCase{"-sx", 1, 0},
                      SwitchCase{"--silent", 1, 0}, SwitchCase{"x-dbgy", 0, 1},
                      SwitchCase{"/s", 0, 0}, SwitchCase{"s", 0, 0},
                      SwitchCase{"-", 0, 0}, SwitchCase{"\"-s\"", 1, 0},
                      SwitchCase{"-S -DBG", 1, 1}));

}  // namespace
