// launchcheck's seam contract: what its logic relies on from each Windows service. These run
// against the simulated Windows and, unchanged, against the real calls under Wine, built for
// 64-bit and for 32-bit Windows (in a pure 32-bit prefix and under WOW64).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "contract/check_contract_world.h"

namespace {

using platform::CheckWindows;
using platform::DebugEvent;
using platform::FileState;

constexpr std::uint32_t kBreakpoint = 0x80000003;
constexpr std::uint32_t kHidden = 0x0002;
constexpr std::uint32_t kSystem = 0x0004;
constexpr std::uint32_t kArchive = 0x0020;
constexpr std::uint32_t kReadOnly = 0x0001;
// A program may take this long to start, and Windows to let go of it once it ended: well under a
// second natively, seconds through an emulator.
constexpr std::uint32_t kPatienceMs = 60000;
// The system clock's tick, which a time read from it may lag by.
constexpr platform::FileTime kTick = 160000;

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    });
    return text;
}

// Tries until it holds or the patience is spent, sleeping between the tries.
bool Eventually(CheckWindows& windows, const std::function<bool()>& holds) {
    const std::uint64_t until = windows.TickMs() + kPatienceMs;
    while (!holds()) {
        if (windows.TickMs() >= until) return false;
        windows.Sleep(50);
    }
    return true;
}

bool Listed(CheckWindows& windows, std::uint32_t pid) {
    const auto list = windows.Processes();
    return std::any_of(list.value.begin(), list.value.end(),
                       [&](const platform::RunningProcess& p) { return p.pid == pid; });
}

// Takes the debugged program's events as a trace does until the one that passes want, or its end:
// the loader's breakpoint handled, every other exception handed to the program.
std::vector<DebugEvent> EventsUntil(CheckWindows& windows,
                                    const std::function<bool(const DebugEvent&)>& want) {
    std::vector<DebugEvent> events;
    bool breakpointSeen = false;
    const std::uint64_t until = windows.TickMs() + kPatienceMs;
    while (windows.TickMs() < until) {
        DebugEvent event;
        if (!windows.NextDebugEvent(event, 100)) continue;
        events.push_back(event);
        const bool loader = event.kind == DebugEvent::Kind::exception && event.code == kBreakpoint &&
                            !breakpointSeen;
        breakpointSeen = breakpointSeen || loader;
        const bool handed = event.kind == DebugEvent::Kind::exception && !loader;
        if (want(event) && event.kind != DebugEvent::Kind::exitProcess) return events;
        EXPECT_EQ(windows.ContinueDebugEvent(!handed), 0u);
        if (want(event) || event.kind == DebugEvent::Kind::exitProcess) return events;
    }
    ADD_FAILURE() << "the program's events did not come";
    return events;
}

// Lets the debugged program run on: continues an event that came, as a trace does; true once its
// end came.
bool Pump(CheckWindows& windows) {
    DebugEvent event;
    if (!windows.NextDebugEvent(event, 10)) return false;
    windows.ContinueDebugEvent(event.kind != DebugEvent::Kind::exception);
    return event.kind == DebugEvent::Kind::exitProcess;
}

// Ends the debugged program, unless it ended already, and takes its end.
void EndIt(CheckWindows& windows, bool ended) {
    if (ended) return;
    windows.TerminateDebugged();
    EventsUntil(windows, [](const DebugEvent& e) { return e.kind == DebugEvent::Kind::exitProcess; });
}

// "YYYY-MM-DD hh:mm:ss" in this century: each character among those its place allows.
bool IsLocalTime(const std::string& text) {
    static const char* const kAllowed[] = {
        "2", "0", "0123456789", "0123456789", "-", "01", "0123456789", "-", "0123", "0123456789",
        " ", "012", "0123456789", ":", "012345", "0123456789", ":", "012345", "0123456789"};
    if (text.size() != std::size(kAllowed)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0' || std::strchr(kAllowed[i], text[i]) == nullptr) return false;
    }
    return true;
}

bool IsLoaderBreakpoint(const DebugEvent& event) {
    return event.kind == DebugEvent::Kind::exception && event.code == kBreakpoint;
}

platform::Started StartChild(CheckContractWorld& world, const std::string& path,
                             const std::string& arguments) {
    world.PlaceChild(path);
    return world.Windows().StartDebugged(path, "\"" + path + "\" " + arguments,
                                         platform::Tie::none, false);
}

// A child started so, and let go past its first act, the loader's breakpoint: its error is the
// start's, or that of letting it go on.
platform::Started StartPastItsLoader(CheckContractWorld& world, const std::string& path,
                                     const std::string& arguments) {
    platform::Started started = StartChild(world, path, arguments);
    if (started.error != 0) return started;
    EventsUntil(world.Windows(), IsLoaderBreakpoint);
    started.error = world.Windows().ContinueDebugEvent(true);
    return started;
}

// --- files ---------------------------------------------------------------------------------

TEST(CheckFileContract, AProgramWithoutAVersionResourceHasNoneAndAMissingFileAnError) {
    auto world = MakeCheckContractWorld();
    const std::string child = world->Scratch("child.exe");
    world->PlaceChild(child);
    const auto none = world->Windows().FileVersion(child);
    EXPECT_EQ(none.error, 0u);
    EXPECT_EQ(none.value, "");
    EXPECT_EQ(world->Windows().FileVersion(world->Scratch("missing.exe")).error,
              platform::kErrorFileNotFound);
}

// Another program holds the file to write it: others read it only where it lets them, and
// nobody else may open it to write.
TEST(CheckFileContract, AFileAnotherProgramHoldsIsReadOnlyWhereItShares) {
    auto world = MakeCheckContractWorld();
    CheckWindows& windows = world->Windows();
    const std::string path = world->Scratch("held.log");
    ASSERT_EQ(windows.WriteFile(path, "held"), 0u);
    for (const bool shareRead : {false, true}) {
        SCOPED_TRACE(shareRead ? "read shared" : "nothing shared");
        ASSERT_TRUE(world->Hold(path, shareRead));
        const auto read = windows.ReadFile(path);
        EXPECT_EQ(read.error, shareRead ? 0u : platform::kErrorSharingViolation);
        if (shareRead) {
            EXPECT_EQ(read.value, "held");
        }
        EXPECT_EQ(windows.TryOpenToWrite(path), platform::kErrorSharingViolation);
        EXPECT_EQ(windows.WriteFile(path, "x"), platform::kErrorSharingViolation);
        world->Release(path);
    }
    EXPECT_EQ(windows.TryOpenToWrite(path), 0u);
    EXPECT_EQ(windows.ReadFile(path).value, "held") << "trying changed nothing";
}

TEST(CheckFileContract, AppendingAddsAtTheEndOfAFileAndMakesOneWhereNoneIs) {
    auto world = MakeCheckContractWorld();
    CheckWindows& windows = world->Windows();
    const std::string path = world->Scratch("appended.log");
    ASSERT_EQ(windows.AppendFile(path, "first\r\n"), 0u);
    ASSERT_EQ(windows.AppendFile(path, "second\r\n"), 0u);
    EXPECT_EQ(windows.ReadFile(path).value, "first\r\nsecond\r\n");
    ASSERT_EQ(windows.WriteFile(path, "new"), 0u);
    EXPECT_EQ(windows.ReadFile(path).value, "new") << "writing empties the file first";
}

// A hidden or system file keeps its attributes when written, and reads them back as set.
TEST(CheckFileContract, AttributesComeBackAsSetAndWritingKeepsThem) {
    auto world = MakeCheckContractWorld();
    CheckWindows& windows = world->Windows();
    const std::string path = world->Scratch("attributes.log");
    ASSERT_EQ(windows.WriteFile(path, "a"), 0u);
    for (const std::uint32_t attributes : {kHidden | kArchive, kSystem | kArchive, kArchive}) {
        SCOPED_TRACE(attributes);
        ASSERT_EQ(windows.SetFileAttributes(path, attributes), 0u);
        ASSERT_EQ(windows.WriteFile(path, "b"), 0u);
        const FileState state = windows.QueryFile(path);
        EXPECT_EQ(state.attributes & (kHidden | kSystem | kArchive | kReadOnly), attributes);
    }
    ASSERT_EQ(windows.SetFileAttributes(path, kReadOnly), 0u);
    EXPECT_EQ(windows.QueryFile(path).attributes & kReadOnly, kReadOnly);
    const platform::WinError open = windows.TryOpenToWrite(path);
    // Wine differs: run as root (as the tests run it), it opens a read-only file to write. A Wine
    // that mends it fails here, and the difference goes.
    EXPECT_EQ(open, world->OnWine() ? 0u : platform::kErrorAccessDenied);
    ASSERT_EQ(windows.SetFileAttributes(path, 0x80), 0u);
    EXPECT_EQ(windows.QueryFile(path).attributes & kReadOnly, 0u);
}

// A file's last-write time is the system clock's at the write; times set come back as set.
TEST(CheckFileContract, FileTimesAreOnTheSystemClockAndComeBackAsSet) {
    auto world = MakeCheckContractWorld();
    CheckWindows& windows = world->Windows();
    const std::string path = world->Scratch("timed.log");
    const platform::FileTime before = windows.SystemTime();
    ASSERT_EQ(windows.WriteFile(path, "now"), 0u);
    const platform::FileTime after = windows.SystemTime();
    const FileState written = windows.QueryFile(path);
    EXPECT_GE(written.written + kTick, before);
    EXPECT_LE(written.written, after + kTick);

    const platform::FileTime created = before - 3000 * platform::kFileTimePerSecond;
    const platform::FileTime accessed = before - 2000 * platform::kFileTimePerSecond;
    const platform::FileTime old = before - 1000 * platform::kFileTimePerSecond;
    ASSERT_EQ(windows.SetFileTimes(path, created, accessed, old), 0u);
    const FileState set = windows.QueryFile(path);
    EXPECT_EQ(set.written, old);
    EXPECT_EQ(set.accessed, accessed);
    // Wine differs: it cannot set a creation time on a Unix file system, which keeps none it may
    // set. A Wine that mends it fails here, and the difference goes.
    if (world->OnWine()) {
        EXPECT_NE(set.created, created);
    } else {
        EXPECT_EQ(set.created, created);
    }
    EXPECT_TRUE(IsLocalTime(windows.LocalTime())) << windows.LocalTime();
}

TEST(CheckFileContract, AQueryTellsAFolderAFilesNamesAndNothing) {
    auto world = MakeCheckContractWorld();
    CheckWindows& windows = world->Windows();
    const std::string folder = world->Scratch("folder");
    ASSERT_EQ(windows.CreateFolder(folder), 0u);
    EXPECT_TRUE(windows.QueryFile(folder).folder());
    EXPECT_EQ(windows.QueryFile(folder + "\\missing").error, platform::kErrorFileNotFound);
    EXPECT_EQ(windows.QueryFile(folder + "\\no\\missing").error, platform::kErrorPathNotFound);
    const std::string path = folder + "\\one.log";
    ASSERT_EQ(windows.WriteFile(path, "12345"), 0u);
    FileState state = windows.QueryFile(path);
    EXPECT_FALSE(state.folder());
    EXPECT_EQ(state.links, 1u);
    EXPECT_EQ(state.size, 5u);
    ASSERT_TRUE(world->MakeHardLink(path, folder + "\\two.log"));
    EXPECT_EQ(windows.QueryFile(path).links, 2u);
    const auto full = windows.FullPath(folder + "\\.\\one.log");
    EXPECT_EQ(full.error, 0u);
    EXPECT_EQ(Upper(full.value), Upper(path));
}

// A held file: the record launchcheck keeps while it runs. Others may read it, and nothing else;
// once let go of, it is gone.
TEST(CheckFileContract, AHeldFileIsNoOneElsesUntilItIsRemoved) {
    auto world = MakeCheckContractWorld();
    CheckWindows& windows = world->Windows();
    const std::string path = world->Scratch("record");
    const platform::HeldFile held = windows.HoldNewFile(path, std::string("record\0bytes", 12));
    ASSERT_EQ(held.error, 0u);
    EXPECT_EQ(windows.HoldNewFile(path, "again").error, platform::kErrorFileExists);
    EXPECT_EQ(windows.HoldExistingFile(path).error, platform::kErrorSharingViolation);
    EXPECT_EQ(windows.ReadFile(path).value, std::string("record\0bytes", 12));
    EXPECT_EQ(windows.RemoveFile(path), platform::kErrorSharingViolation);
    EXPECT_EQ(windows.RemoveHeldFile(held.id), 0u);
    EXPECT_EQ(windows.QueryFile(path).error, platform::kErrorFileNotFound);

    ASSERT_EQ(windows.WriteFile(path, "left by a killed run"), 0u);
    const platform::HeldFile found = windows.HoldExistingFile(path);
    ASSERT_EQ(found.error, 0u);
    EXPECT_EQ(found.bytes, "left by a killed run");
    EXPECT_EQ(windows.ReadFile(path).error, platform::kErrorSharingViolation);
    EXPECT_EQ(windows.RemoveHeldFile(found.id), 0u);
    EXPECT_EQ(windows.QueryFile(path).error, platform::kErrorFileNotFound);
}

// The record as launchcheck makes it: owned by the administrators, SYSTEM or this account, and no
// other account may change it, whatever its folder lets others do.
TEST(CheckFileContract, ARecordIsMadeSoThatOnlyTrustedAccountsMayChangeIt) {
    auto world = MakeCheckContractWorld();
    CheckWindows& windows = world->Windows();
    const std::string path = world->Scratch("record");
    const platform::HeldFile made = windows.HoldNewFile(path, "record");
    ASSERT_EQ(made.error, 0u);
    ASSERT_EQ(windows.ReleaseHeld(made.id), 0u);
    const platform::HeldFile held = windows.HoldExistingFile(path);
    ASSERT_EQ(held.error, 0u);
    const auto account = windows.AccountSid();
    ASSERT_EQ(account.error, 0u);
    EXPECT_EQ(account.value.rfind("S-1-5-", 0), 0u) << account.value;
    const auto security = windows.HeldFileSecurity(held.id);
    ASSERT_EQ(security.error, 0u);
    ASSERT_TRUE(security.value.kept) << "drive C keeps owners";
    const auto trusted = [&](const std::string& sid) {
        return sid == "S-1-5-32-544" || sid == "S-1-5-18" || sid == account.value;
    };
    EXPECT_TRUE(trusted(security.value.owner)) << security.value.owner;
    EXPECT_FALSE(security.value.unlisted);
    constexpr std::uint32_t kChanging = 0x0002 | 0x0004 | 0x0010 | 0x0100 | 0x00010000 |
                                        0x00040000 | 0x00080000 | 0x40000000 | 0x10000000;
    std::set<std::string> listed;
    for (const platform::AccessEntry& entry : security.value.allowed) {
        EXPECT_TRUE(trusted(entry.account) || (entry.rights & kChanging) == 0)
            << entry.account << " may change it: " << entry.rights;
        listed.insert(entry.account);
    }
    // Its own list, not one it inherited from its folder: the three, and no one else. Wine
    // differs: it keeps no access list a program gives a file, and tells the one it makes of the
    // file's Unix mode (SYSTEM and the owner). A Wine that keeps it fails here, and the difference
    // goes.
    const std::set<std::string> given =
        world->OnWine() ? std::set<std::string>{"S-1-5-18", account.value}
                        : std::set<std::string>{"S-1-5-18", "S-1-5-32-544", account.value};
    EXPECT_EQ(listed, given);
    EXPECT_EQ(held.state.links, 1u);
    EXPECT_EQ(held.state.attributes & 0x0400u, 0u) << "no link";
    EXPECT_EQ(windows.RemoveHeldFile(held.id), 0u);
}

// What the put-back of c:\csb.log rests on: a file held to be written whole, a read-only one
// too, whose bytes, times and attributes are set and read back through the one handle, that
// nobody else may open meanwhile; let go of, it stays as set.
TEST(CheckFileContract, AHeldFileIsRewrittenTimedAndReadBackThroughItsHandle) {
    auto world = MakeCheckContractWorld();
    CheckWindows& windows = world->Windows();
    const std::string path = world->Scratch("rewritten.log");
    ASSERT_EQ(windows.WriteFile(path, "the test's bytes, longer than the packager's"), 0u);
    ASSERT_EQ(windows.SetFileAttributes(path, kReadOnly | kHidden), 0u);
    const platform::HeldFile held = windows.HoldToRewrite(path);
    ASSERT_EQ(held.error, 0u);
    EXPECT_EQ(held.state.links, 1u);
    EXPECT_EQ(held.state.attributes & kReadOnly, 0u) << "a plain file loses read-only to be written";
    EXPECT_EQ(windows.ReadFile(path).error, platform::kErrorSharingViolation);
    ASSERT_EQ(windows.RewriteHeld(held.id, std::string("packager\0s", 10)), 0u);
    const platform::FileTime old = windows.SystemTime() - 1000 * platform::kFileTimePerSecond;
    ASSERT_EQ(windows.SetHeldTimesAndAttributes(held.id, old, old, old,
                                                kReadOnly | kHidden | kArchive),
              0u);
    const platform::HeldFile read = windows.ReadHeld(held.id);
    ASSERT_EQ(read.error, 0u);
    EXPECT_EQ(read.bytes, std::string("packager\0s", 10));
    EXPECT_EQ(read.state.written, old);
    EXPECT_EQ(read.state.attributes & (kReadOnly | kHidden | kArchive), kReadOnly | kHidden | kArchive);
    ASSERT_EQ(windows.ReleaseHeld(held.id), 0u);
    const FileState after = windows.QueryFile(path);
    EXPECT_EQ(after.written, old) << "closing the handle changed its time";
    EXPECT_EQ(after.size, 10u);
    EXPECT_EQ(windows.ReadFile(path).value, std::string("packager\0s", 10));
    ASSERT_EQ(windows.SetFileAttributes(path, 0x80), 0u);

    // Where there is none, it is made.
    const std::string made = world->Scratch("made.log");
    const platform::HeldFile fresh = windows.HoldToRewrite(made);
    ASSERT_EQ(fresh.error, 0u);
    EXPECT_EQ(fresh.state.size, 0u);
    ASSERT_EQ(windows.ReleaseHeld(fresh.id), 0u);
    EXPECT_TRUE(windows.QueryFile(made).exists());
}

// A folder lists what it holds; removed, an empty folder goes and one that holds something stays;
// a file of two names loses only the one removed.
TEST(CheckFileContract, AFolderListsWhatItHoldsAndOnlyAnEmptyOneGoes) {
    auto world = MakeCheckContractWorld();
    CheckWindows& windows = world->Windows();
    const std::string path = world->Scratch("listed");
    ASSERT_EQ(windows.CreateFolder(path), 0u);
    ASSERT_EQ(windows.CreateFolder(path + "\\inner"), 0u);
    ASSERT_EQ(windows.WriteFile(path + "\\one.log", "1"), 0u);
    ASSERT_TRUE(world->MakeHardLink(path + "\\one.log", path + "\\two.log"));
    const auto listed = windows.ListFolder(path);
    ASSERT_EQ(listed.error, 0u);
    std::map<std::string, std::uint32_t> found;
    for (const platform::FolderEntry& entry : listed.value) found[entry.name] = entry.attributes;
    ASSERT_EQ(found.size(), 3u);
    EXPECT_TRUE((found["inner"] & 0x10) != 0);
    EXPECT_EQ(found["one.log"] & 0x0410u, 0u) << "a file, no link";
    EXPECT_NE(windows.RemoveEmptyFolder(path), 0u) << "it holds something";
    EXPECT_NE(windows.RemoveFile(path + "\\inner"), 0u) << "a folder is no file";
    EXPECT_EQ(windows.RemoveFile(path + "\\two.log"), 0u);
    EXPECT_EQ(windows.ReadFile(path + "\\one.log").value, "1") << "the other name keeps it";
    EXPECT_EQ(windows.QueryFile(path + "\\one.log").links, 1u);
    EXPECT_EQ(windows.RemoveFile(path + "\\one.log"), 0u);
    EXPECT_EQ(windows.RemoveEmptyFolder(path + "\\inner"), 0u);
    EXPECT_EQ(windows.RemoveEmptyFolder(path), 0u);
    EXPECT_EQ(windows.QueryFile(path).error, platform::kErrorFileNotFound);
}

// --- processes -----------------------------------------------------------------------------

TEST(CheckProcessContract, TheListHoldsThisProgramWithItsPathAndTimes) {
    auto world = MakeCheckContractWorld();
    CheckWindows& windows = world->Windows();
    const auto list = windows.Processes();
    ASSERT_EQ(list.error, 0u);
    const auto self = std::find_if(list.value.begin(), list.value.end(),
                                   [&](const auto& p) { return p.pid == world->OwnPid(); });
    ASSERT_NE(self, list.value.end());
    const platform::ProcessDetails details = windows.Details(world->OwnPid());
    EXPECT_EQ(details.error, 0u);
    EXPECT_EQ(Upper(details.path), Upper(windows.ProgramPath().value));
    EXPECT_EQ(Upper(self->name), Upper(details.path.substr(details.path.rfind('\\') + 1)));
    EXPECT_NE(windows.Details(0x7FFFFFF0).error, 0u) << "no such process";
    const auto elevated = windows.IsElevated();
    if (windows.ReadMachine().major >= 6 || world->OnWine()) {
        // Wine answers before Vista too, where Windows has no elevation to tell.
        EXPECT_EQ(elevated.error, 0u);
        EXPECT_TRUE(elevated.value) << "the tests run as an administrator";
    } else {
        EXPECT_EQ(elevated.error, platform::kErrorInvalidParameter) << "no elevation before Vista";
    }
    const auto job = windows.ThisProgramsJob();
    EXPECT_EQ(job.error, 0u);
    EXPECT_FALSE(job.value.inJob) << "the tests start their programs outside any job";
    EXPECT_FALSE(job.value.letsLeave);
}

// A debugged program's events come in Windows' order; an exception its own handler takes comes
// once, first chance, and the program goes on to its end.
TEST(CheckProcessContract, ADebuggedProgramsEventsComeInWindowsOrder) {
    auto world = MakeCheckContractWorld();
    CheckWindows& windows = world->Windows();
    const platform::Started started =
        StartChild(*world, world->Scratch("events.exe"), "--print-throw-exit");
    ASSERT_EQ(started.error, 0u);

    const std::vector<DebugEvent> events =
        EventsUntil(windows, [](const DebugEvent& e) { return e.kind == DebugEvent::Kind::exitProcess; });

    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().kind, DebugEvent::Kind::createProcess);
    const auto at = [&](const std::function<bool(const DebugEvent&)>& is) {
        return std::find_if(events.begin(), events.end(), is) - events.begin();
    };
    const auto loader = at(IsLoaderBreakpoint);
    const auto output = at([](const DebugEvent& e) {
        return e.kind == DebugEvent::Kind::outputString && e.text == kContractLine;
    });
    const auto thrown = at([](const DebugEvent& e) {
        return e.kind == DebugEvent::Kind::exception && e.code == kContractException;
    });
    ASSERT_LT(loader, static_cast<long>(events.size())) << "the loader's breakpoint";
    ASSERT_LT(output, static_cast<long>(events.size())) << "the debug output";
    ASSERT_LT(thrown, static_cast<long>(events.size())) << "the exception";
    EXPECT_LT(loader, output);
    EXPECT_LT(output, thrown);
    EXPECT_TRUE(events[static_cast<std::size_t>(thrown)].firstChance);
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const DebugEvent& e) { return e.kind == DebugEvent::Kind::exception && e.code == kContractException; }),
              1)
        << "handled by the program, it never comes back";
    EXPECT_EQ(events.back().kind, DebugEvent::Kind::exitProcess);
    EXPECT_EQ(events.back().code, kThrownExitCode);
}

// Let go of, a program runs on to its end alone, and its debugger hears no more of it.
TEST(CheckProcessContract, ADetachedProgramEndsAlone) {
    auto world = MakeCheckContractWorld();
    CheckWindows& windows = world->Windows();
    const platform::Started started =
        StartPastItsLoader(*world, world->Scratch("detached.exe"), "--sleep 2000");
    ASSERT_EQ(started.error, 0u);

    EXPECT_EQ(windows.Detach(), 0u);

    EXPECT_TRUE(Listed(windows, started.pid));
    EXPECT_TRUE(Eventually(windows, [&] { return !Listed(windows, started.pid); }));
    DebugEvent event;
    EXPECT_FALSE(windows.NextDebugEvent(event, 200)) << "no event after the detach";
}

// Ended by its debugger, a program's end still comes as an event; until it is continued, Windows
// holds the program and its file, and the folder it runs from cannot go.
TEST(CheckProcessContract, AnEndedProgramIsToldAndOnlyThenLetsItsFolderGo) {
    auto world = MakeCheckContractWorld();
    CheckWindows& windows = world->Windows();
    const std::string folder = world->Scratch("running");
    ASSERT_EQ(windows.CreateFolder(folder), 0u);
    const platform::Started started =
        StartPastItsLoader(*world, folder + "\\child.exe",
                           "--sleep " + std::to_string(kTiedLifetimeMs));
    ASSERT_EQ(started.error, 0u);
    // The program's file, then the folder that is empty once it is gone.
    const auto removeAll = [&] {
        const platform::WinError file = windows.RemoveFile(folder + "\\child.exe");
        return file != 0 && file != platform::kErrorFileNotFound ? file
                                                                 : windows.RemoveEmptyFolder(folder);
    };
    const platform::WinError whileRunning = removeAll();
    EXPECT_NE(whileRunning, 0u) << "a program runs from it";

    EXPECT_EQ(windows.TerminateDebugged(), 0u);
    const std::vector<DebugEvent> events =
        EventsUntil(windows, [](const DebugEvent& e) { return e.kind == DebugEvent::Kind::exitProcess; });

    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, DebugEvent::Kind::exitProcess);
    EXPECT_EQ(events.back().code, 1u);
    EXPECT_TRUE(Eventually(windows, [&] { return removeAll() == 0; }));
}

// A program tied to another's life ends when that one ends, however: here the tying program is
// ended from outside, as a killed launchcheck is.
TEST(CheckProcessContract, WhatAProgramTiesToItsLifeEndsWithIt) {
    auto world = MakeCheckContractWorld();
    CheckWindows& windows = world->Windows();
    const std::string folder = world->Scratch("tie");
    ASSERT_EQ(windows.CreateFolder(folder), 0u);
    const platform::Started tier = StartPastItsLoader(*world, folder + "\\tier.exe", "--tie");
    ASSERT_EQ(tier.error, 0u);
    std::uint32_t tied = 0;
    ASSERT_TRUE(Eventually(windows, [&] {
        // The debug events of the tier come while it ties: each is continued.
        EXPECT_FALSE(Pump(windows)) << "the tier ended";
        const std::string told = windows.ReadFile(folder + "\\tie.txt").value;
        tied = told.empty() ? 0 : static_cast<std::uint32_t>(std::stoul(told));
        return tied != 0;
    })) << "the tied program started";
    const auto list = windows.Processes().value;
    const auto child = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.pid == tied; });
    ASSERT_NE(child, list.end());
    EXPECT_EQ(child->parentPid, tier.pid);

    ASSERT_EQ(windows.TerminateDebugged(), 0u);
    EventsUntil(windows, [](const DebugEvent& e) { return e.kind == DebugEvent::Kind::exitProcess; });

    EXPECT_TRUE(Eventually(windows, [&] { return !Listed(windows, tied); }))
        << "the tied program outlived the one it was tied to";
}

// A process's processor time is its kernel's work for it too: an installer that copies files
// works mostly there.
TEST(CheckProcessContract, TheProcessorTimeCountsTheKernelsWork) {
    auto world = MakeCheckContractWorld();
    CheckWindows& windows = world->Windows();
    const std::string worker = world->Scratch("kernel.exe");
    const platform::Started started = StartPastItsLoader(*world, worker, "--kernel-work");
    ASSERT_EQ(started.error, 0u);
    const std::string told = worker.substr(0, worker.rfind('\\') + 1) + kKernelFile;
    std::string times;
    EXPECT_TRUE(Eventually(windows, [&] {
        EXPECT_FALSE(Pump(windows)) << "the worker ended";
        times = windows.ReadFile(told).value;
        return !times.empty();
    }));
    ASSERT_NE(times.find(' '), std::string::npos) << times;
    const std::uint64_t kernel = std::stoull(times.substr(0, times.find(' ')));
    const std::uint64_t user = std::stoull(times.substr(times.find(' ') + 1));
    ASSERT_GE(kernel, kKernelWork) << "the worker's thread did not get its kernel time told";
    const auto measured = windows.ProcessorTimes({started.pid});
    ASSERT_EQ(measured.error, 0u);
    ASSERT_EQ(measured.value.count(started.pid), 1u);
    EXPECT_GE(measured.value.at(started.pid), kernel + user);
    EndIt(windows, false);
}

// The program it starts is the one it debugs: what that program starts runs without a debugger,
// as it would without the trace (an installer that looks for one behaves as it does unwatched).
TEST(CheckProcessContract, OnlyTheStartedProgramIsDebugged) {
    auto world = MakeCheckContractWorld();
    const std::string teller = world->Scratch("teller.exe");
    ASSERT_EQ(StartChild(*world, teller, "--tell-debuggers").error, 0u);
    const auto events = EventsUntil(
        world->Windows(), [](const DebugEvent& e) { return e.kind == DebugEvent::Kind::exitProcess; });
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, DebugEvent::Kind::exitProcess);
    const std::string told = teller.substr(0, teller.rfind('\\') + 1) + kDebuggersFile;
    EXPECT_EQ(world->Windows().ReadFile(told).value, "debugged\nnot debugged\n");
}

// A program's details tell where its file lies; its processor time grows while it works (here in
// a worker thread between two that wait: the time of every thread counts), and not while it
// waits.
TEST(CheckProcessContract, AProgramsPathAndTheProcessorTimeItUses) {
    auto world = MakeCheckContractWorld();
    CheckWindows& windows = world->Windows();
    const std::string path = world->Scratch("busy.exe");
    const platform::Started busy = StartPastItsLoader(*world, path, "--busy 3000");
    ASSERT_EQ(busy.error, 0u);
    const platform::ProcessDetails details = windows.Details(busy.pid);
    EXPECT_EQ(details.error, 0u);
    EXPECT_EQ(Upper(details.path), Upper(path));
    // The same by the way 2000 and XP take (the process-status library), and no path at all for
    // a process that is not there.
    const platform::ProcessDetails older = world->DetailsAsBeforeVista(busy.pid);
    EXPECT_EQ(older.error, 0u);
    EXPECT_EQ(Upper(older.path), Upper(path));
    EXPECT_NE(world->DetailsAsBeforeVista(0x7FFFFFF0).error, 0u) << "no such process";
    EXPECT_NE(windows.Details(0x7FFFFFF0).error, 0u) << "no such process";
    const auto first = windows.ProcessorTimes({busy.pid, world->OwnPid()}).value;
    ASSERT_EQ(first.count(busy.pid), 1u);
    ASSERT_EQ(first.count(world->OwnPid()), 1u);
    std::map<std::uint32_t, platform::FileTime> later;
    bool ended = false;
    EXPECT_TRUE(Eventually(windows, [&] {
        ended = ended || Pump(windows);
        later = windows.ProcessorTimes({busy.pid}).value;
        return ended || (later.count(busy.pid) != 0 &&
                         later.at(busy.pid) >= first.at(busy.pid) + 100 * 10000);
    })) << "a tenth of a second of work shows";
    EXPECT_FALSE(ended) << "it showed before the program ended";
    EndIt(windows, ended);

    // A program that waits uses none, however often it is asked.
    const std::string sleeper = world->Scratch("sleeper.exe");
    const platform::Started waits = StartPastItsLoader(*world, sleeper, "--sleep 5000");
    ASSERT_EQ(waits.error, 0u);
    windows.Sleep(500);
    const auto before = windows.ProcessorTimes({waits.pid}).value;
    for (int look = 0; look < 10; ++look) {
        Pump(windows);
        windows.Processes();
        windows.Sleep(100);
    }
    const auto after = windows.ProcessorTimes({waits.pid}).value;
    ASSERT_EQ(before.count(waits.pid), 1u);
    ASSERT_EQ(after.count(waits.pid), 1u);
    EXPECT_LE(after.at(waits.pid), before.at(waits.pid) + kTick) << "a waiting program works not";
    EXPECT_TRUE(windows.ProcessorTimes({0x7FFFFFF0}).value.empty()) << "no such process";
    EndIt(windows, false);
}

// The desktop tells a window with its process, caption and class, and a box's text and buttons.
TEST(CheckSessionContract, TheDesktopTellsABoxItsProcessAndWhatItSays) {
    auto world = MakeCheckContractWorld();
    if (!world->HasDesktop()) GTEST_SKIP() << "no desktop here: under Wine, no display";
    CheckWindows& windows = world->Windows();
    const platform::Started started = StartPastItsLoader(*world, world->Scratch("box.exe"), "--box");
    ASSERT_EQ(started.error, 0u);
    platform::TopWindow box;
    bool ended = false;
    EXPECT_TRUE(Eventually(windows, [&] {
        ended = ended || Pump(windows);
        // A box is made hidden, and shows once it is whole.
        for (const platform::TopWindow& window : windows.TopWindows()) {
            if (window.caption == kBoxCaption && window.visible) box = window;
        }
        return box.id != 0;
    })) << "the box showed";
    EXPECT_GT(box.width, 0);
    EXPECT_GT(box.height, 0);
    EXPECT_EQ(box.pid, started.pid);
    EXPECT_EQ(box.className, "#32770");
    const platform::DialogParts says = windows.ReadDialog(box.id);
    EXPECT_EQ(says.text, kBoxText);
    EXPECT_EQ(says.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(windows.ReadDialog(0).buttons, std::vector<std::string>{}) << "no such window";
    EndIt(windows, ended);
    EXPECT_TRUE(Eventually(windows, [&] {
        const auto shown = windows.TopWindows();
        return std::none_of(shown.begin(), shown.end(),
                            [](const auto& w) { return w.caption == kBoxCaption; });
    })) << "gone with its program";
}

// --- the session ---------------------------------------------------------------------------

TEST(CheckSessionContract, TheClocksGoOnAndNothingAskedToStop) {
    auto world = MakeCheckContractWorld();
    CheckWindows& windows = world->Windows();
    const std::uint64_t tick = windows.TickMs();
    const platform::FileTime time = windows.SystemTime();
    // Over a second, for Wine hands out the tick count its server last wrote, every 16 ms, and
    // later than that when a loaded machine runs the server late (seen: 18 ms behind after a
    // sleep of 100 ms): a tenth of a second is room for that, and a count that stands or runs
    // slow still fails.
    windows.Sleep(1000);
    EXPECT_GE(windows.TickMs() - tick + 16 + 100, 1000u);
    EXPECT_GE(windows.SystemTime() - time + kTick, 1000 * 10000u);
    EXPECT_EQ(windows.StopRequested(), platform::StopRequest::none);
}

}  // namespace
