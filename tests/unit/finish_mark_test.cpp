/*
 * Checks how the ten-byte finish marker is put at the start of the log file, and when the file
 * must be left alone. Each test prepares a simulated file system, then either calls
 * WriteFinishMark directly or runs the whole launcher, and afterwards compares file contents,
 * debug lines, recorded opens and leftover handles. The tables cover ordinary contents, failing
 * file calls and paths that are links or folders; a last test pins the arguments of the open call
 * for each Windows family.
 */
#include <gtest/gtest.h>

#include "param_name.h"

#include <algorithm>
#include <string>

#include "launch/marker/finish_mark.h"
#include "run_launcher.h"

namespace {

struct MarkerCase {
    const char* name;
    bool exists;
    std::string before;
    std::string after;
};

class FinishMarkTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(FinishMarkTest, ReplacesTheFirstTenBytesOnly) {
    SimulatedWindows windows;
    StartFreshProcess();
    // WriteFinishMark is called here without a launcher run that would work out the kind, so the
    // test sets it, after the fresh start.
    g_nOsKind = OS_WINXP;
    // Naming a path through FileAt brings the file into being, so the "Absent" row must not touch
    // it before the call; "Empty" does, and differs in just that.
    if (GetParam().exists) windows.FileAt(kFinishMarkPath).bytes = GetParam().before;
    WriteFinishMark(windows);
    EXPECT_EQ(windows.FileAt(kFinishMarkPath).bytes, GetParam().after);
    EXPECT_EQ(windows.openHandles(), 0);
}

const std::string kLongLog = std::string(500, 'L');

// The file is overwritten in place and never cut short: three bytes grow to ten, ten are fully
// replaced, and of 500 bytes the last 490 stay.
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
    // A plain function pointer, so a row's lambda can't capture anything; it plants its fault
    // through the file it is given.
    void (*script)(SimulatedWindows::File&);
    std::string after;
    std::string debugLine;
    int writes;  // write attempts: none once the open failed or the file was refused
};

class FinishMarkFailureTest : public ::testing::TestWithParam<FailureCase> {};

// Counts attempts by the start of the recorded text, so a write that fails or falls short counts
// as well.
int Writes(const SimulatedWindows& windows) {
    return static_cast<int>(std::count_if(
        windows.timeline.begin(), windows.timeline.end(),
        [](const SimulatedWindows::Act& act) { return act.what.rfind("WriteFile", 0) == 0; }));
}

// Every failure is swallowed, shows nothing, and leaves no handle open. The file is opened once,
// exclusively: a failed open is never tried again in a way that would share the file.
TEST_P(FinishMarkFailureTest, RunStillEndsWithZero) {
    SimulatedWindows windows;
    SimulatedWindows::File& file = windows.FileAt(kFinishMarkPath);
    // Twelve bytes, two more than the marker, so the remainder shows how much was written: "og" is
    // left after a full write and "log" after nine bytes.
    file.bytes = "previous log";
    GetParam().script(file);

    EXPECT_EQ(RunLauncher(windows), 0);
    EXPECT_EQ(windows.FileAt(kFinishMarkPath).bytes, GetParam().after);
    EXPECT_TRUE(windows.messageBoxes.empty());
    EXPECT_EQ(windows.openHandles(), 0);
    ASSERT_FALSE(windows.debugOutput.empty());
    // The marker is the last thing a run reports, so its line is looked for at the end.
    EXPECT_EQ(windows.debugOutput.back(), "launch: marker " + GetParam().debugLine + "\n");
    ASSERT_EQ(windows.fileOpens.size(), 1u);
    EXPECT_EQ(windows.fileOpens[0].share, 0u);
    EXPECT_EQ(Writes(windows), GetParam().writes);
}

// Failures before the write leave the old contents and count no write: a refused open, or file
// information that can't be read. Later ones leave their bytes behind. A short write reports
// Windows error 0 because the call itself succeeded and just wrote fewer bytes, and a failed close
// comes after all ten bytes are in the file.
INSTANTIATE_TEST_SUITE_P(
    Failures, FinishMarkFailureTest,
    ::testing::Values(
        FailureCase{"HeldByAnotherProcess",
                    [](auto& f) { f.heldBy = SimulatedWindows::Holder{platform::kGenericWrite, 0}; },
                    "previous log", "not written: opening c:\\csb.log failed, Windows error 32", 0},
        // The marker shares the file with nobody, not even a reader that shares it.
        FailureCase{"ReadBySomeoneWhoShares",
                    [](auto& f) {
                        // This reader would allow others to read and write, yet the open fails
                        // with a sharing violation: the launcher asks for share mode 0, which
                        // conflicts with the read access already held.
                        f.heldBy = SimulatedWindows::Holder{
                            platform::kGenericRead,
                            platform::kFileShareRead | platform::kFileShareWrite};
                    },
                    "previous log", "not written: opening c:\\csb.log failed, Windows error 32", 0},
        FailureCase{"ReadOnly", [](auto& f) { f.attributes |= SimulatedMachine::kReadOnly; }, "previous log",
                    "not written: opening c:\\csb.log failed, Windows error 5", 0},
        FailureCase{"OpenFails", [](auto& f) { f.failOpen = true; }, "previous log",
                    "not written: opening c:\\csb.log failed, Windows error 5", 0},
        FailureCase{"WriteFails", [](auto& f) { f.failWrite = true; }, "previous log",
                    "not written: writing c:\\csb.log failed, Windows error 29", 1},
        FailureCase{"ShortWrite", [](auto& f) { f.shortWrite = true; },
                    kMarker.substr(0, 9) + "log",
                    "not fully written: the disk may be full, writing c:\\csb.log failed, "
                    "Windows error 0",
                    1},
        FailureCase{"CloseFails", [](auto& f) { f.failClose = true; }, kMarker + "og",
                    "written, but closing c:\\csb.log failed, Windows error 6", 1},
        FailureCase{"InformationUnreadable", [](auto& f) { f.failInformation = true; },
                    "previous log", "not written: examining c:\\csb.log failed, Windows error 5",
                    0}),
    ParamName());

// A user may plant c:\csb.log before the run as a link to a file that only the deploying account
// may write. On Windows NT the marker goes into a plain file only; 98 and Me, which have no
// links, open it as they always did.
struct LinkCase {
    const char* name;
    OsKind kind;
    // Takes the whole simulated machine, not one file, because links and folders are made on the
    // machine.
    void (*script)(SimulatedWindows&);
    bool written;
    std::string debugLine;
};

const char kSystemFile[] = "c:\\windows\\system.ini";
// Longer than the marker and different from it, so a write that went through a link would show.
const std::string kSystemBytes = "[boot]\r\nshell=explorer.exe\r\n";

class FinishMarkLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(FinishMarkLinkTest, WritesOnlyIntoAPlainFileOnWindowsNt) {
    SimulatedWindows windows;
    windows.FileAt(kSystemFile).bytes = kSystemBytes;
    GetParam().script(windows);
    const bool folder = windows.FolderExists(kFinishMarkPath);
    // Asks HasFile first, because FileAt would create the missing file and spoil the rows that
    // need none.
    const std::string before =
        windows.HasFile(kFinishMarkPath) ? windows.FileAt(kFinishMarkPath).bytes : "";
    StartFreshProcess();
    g_nOsKind = GetParam().kind;

    WriteFinishMark(windows);

    // The expected contents if the marker is written: "an installer's log" keeps "er's log" after
    // the first ten bytes. The length check matters because substr(10) throws on a shorter string,
    // such as the empty one of a missing file.
    const std::string marked = kMarker + (before.size() > 10 ? before.substr(10) : "");
    // A folder has no bytes to compare, so the test checks that it is still a folder and that no
    // file took its place.
    if (folder) {
        EXPECT_TRUE(windows.FolderExists(kFinishMarkPath));
        EXPECT_FALSE(windows.HasFile(kFinishMarkPath));
    } else {
        EXPECT_EQ(windows.FileAt(kFinishMarkPath).bytes, GetParam().written ? marked : before);
    }
    EXPECT_EQ(windows.FileAt(kSystemFile).bytes, kSystemBytes);
    // WriteFinishMark runs alone here, so its one line must be the entire debug output.
    EXPECT_EQ(windows.debugOutput,
              std::vector<std::string>{"launch: marker " + GetParam().debugLine + "\n"});
    EXPECT_EQ(windows.openHandles(), 0);
    // A refused file is opened once, to be looked at, and never written.
    EXPECT_EQ(windows.fileOpens.size(), 1u);
    EXPECT_EQ(Writes(windows), GetParam().written ? 1 : 0);
}

const auto kPlainLog = [](SimulatedWindows& w) {
    w.FileAt(kFinishMarkPath).bytes = "an installer's log";
};
const auto kNoFile = [](SimulatedWindows&) {};
// The marker path planted as a second name of the system file.
const auto kHardLink = [](SimulatedWindows& w) { w.AddHardLink(kSystemFile, kFinishMarkPath); };
// The marker path is a file of its own that points at the system file, unlike the hard link, where
// both names share one file.
const auto kSymbolicLink = [](SimulatedWindows& w) {
    w.FileAt(kFinishMarkPath).linkTarget = kSystemFile;
};
const auto kDirectory = [](SimulatedWindows& w) { w.AddFolder(kFinishMarkPath); };

const char kWritten[] = "written: 10 bytes at the start of c:\\csb.log";

// The hard link count of 2 is the system file's own name plus the marker path. OS_OTHER, the kind
// Windows 7 gets, is held to the same rule as the named NT kinds, so an unrecognised version
// refuses links too.
INSTANTIATE_TEST_SUITE_P(
    Files, FinishMarkLinkTest,
    ::testing::Values(
        LinkCase{"PlainFileOnXp", OS_WINXP, kPlainLog, true, kWritten},
        LinkCase{"MissingFileOnVista", OS_VISTA, kNoFile, true, kWritten},
        LinkCase{"HardLinkOnXp", OS_WINXP, kHardLink, false,
                 "not written: c:\\csb.log has 2 hard links"},
        LinkCase{"HardLinkOnWindows7", OS_OTHER, kHardLink, false,
                 "not written: c:\\csb.log has 2 hard links"},
        LinkCase{"SymbolicLinkOnVista", OS_VISTA, kSymbolicLink, false,
                 "not written: c:\\csb.log is a symbolic link, junction or other reparse point"},
        LinkCase{"SymbolicLinkOn2003x64", OS_WIN2003_X64, kSymbolicLink, false,
                 "not written: c:\\csb.log is a symbolic link, junction or other reparse point"},
        // Windows refuses to open a directory as a file.
        LinkCase{"DirectoryOnXp", OS_WINXP, kDirectory, false,
                 "not written: opening c:\\csb.log failed, Windows error 5"},
        LinkCase{"PlainFileOn98", OS_WIN98, kPlainLog, true, kWritten},
        LinkCase{"MissingFileOnMe", OS_WINME, kNoFile, true, kWritten}),
    ParamName());

// 98 and Me open the file exactly as before: write access only, no flags; NT asks for the
// attributes too and opens a link itself.
TEST(FinishMark, OpensAsEachWindowsFamilyNeeds) {
    for (const OsKind kind : {OS_WIN98, OS_WINME, OS_WIN2000, OS_WINXP, OS_VISTA_X64, OS_OTHER}) {
        SCOPED_TRACE(kind);
        SimulatedWindows windows;
        StartFreshProcess();
        g_nOsKind = kind;
        WriteFinishMark(windows);
        ASSERT_EQ(windows.fileOpens.size(), 1u);
        // Everything but 98 and Me counts as NT, OS_OTHER included.
        const bool nt = kind != OS_WIN98 && kind != OS_WINME;
        EXPECT_EQ(windows.fileOpens[0].access,
                  platform::kGenericWrite | (nt ? platform::kFileReadAttributes : 0u));
        // The reparse-point flag opens a link itself instead of its target, so the file examined
        // is the one at the marker path.
        EXPECT_EQ(windows.fileOpens[0].flagsAndAttributes,
                  platform::kFileAttributeNormal | (nt ? platform::kFileFlagOpenReparsePoint : 0u));
        EXPECT_EQ(windows.fileOpens[0].share, 0u) << "shared with nobody";
        // Open-always creates a missing file and keeps the bytes of an existing one; a mode that
        // empties the file would lose the log text after the marker.
        EXPECT_EQ(windows.fileOpens[0].disposition, platform::kOpenAlways);
    }
}

}  // namespace
