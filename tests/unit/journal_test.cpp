// launchcheck killed: ended from outside at each phase of a self-test, where none of its own code
// runs to put anything back. The next start of launchcheck, whatever its command, must find the
// machine as the killed one found it: c:\csb.log byte for byte with its time and attributes (or
// no file), nothing of the run running, no folder, no record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "check/record/journal.h"
#include "check/selftest/selftest.h"
#include "check_machine.h"
#include "param_name.h"

namespace {

using check_programs::Fault;

const std::string kLogWithZeroByte("a packager's own log\r\n\0 with a zero byte", 40);
constexpr std::uint32_t kAttributes = SimulatedMachine::kHidden | SimulatedMachine::kArchive;

struct Phase {
    const char* name;
    Fault fault;
    // Where the kill comes: before the first call that records an act beginning with one of
    // these, or at a time.
    std::vector<std::string> before;
    std::optional<std::uint64_t> atMs;
    bool recordWritten;  // the record was written before the kill
};

const Phase kPhases[] = {
    {"BeforeTheRecord", Fault::none, {"HoldNewFile"}, std::nullopt, false},
    {"BeforeTheTestLog", Fault::none, {"WriteFile c:\\csb.log"}, std::nullopt, true},
    {"BeforeTheLauncherStarts", Fault::none, {"StartDebugged"}, std::nullopt, true},
    {"InTheWait", Fault::none, {}, 2500, true},
    {"InTheFinalPause", Fault::none, {}, 5000, true},
    {"AfterTheMarker", Fault::linger, {}, 7000, true},
    // The bytes are back, their times and attributes not yet; or where there was no file, the
    // test's file not removed yet.
    {"WhilePuttingBack", Fault::none, {"SetHeldTimesAndAttributes", "RemoveFile c:\\csb.log"},
     std::nullopt, true},
    {"BeforeTheRecordGoes", Fault::none, {"RemoveHeldFile"}, std::nullopt, true},
};

struct KillCase {
    std::string name;
    Phase phase;
    // "packager" (hidden, read-only...), "plain" (no attribute set: Windows tells it as normal),
    // "empty" or "none"
    std::string log;
    bool jobRefused;
};

std::vector<KillCase> KillCases() {
    std::vector<KillCase> cases;
    for (const Phase& phase : kPhases) {
        for (const char* log : {"packager", "plain", "empty", "none"}) {
            for (const bool refused : {false, true}) {
                cases.push_back({std::string(phase.name) + "_" + log + (refused ? "_NoJob" : ""),
                                 phase, log, refused});
            }
        }
    }
    return cases;
}

class KilledTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledTest, TheNextStartFindsTheMachineAsTheKilledOneFoundIt) {
    const KillCase& c = GetParam();
    CheckMachine m(kXp, c.phase.fault);
    const bool hadLog = c.log != "none";
    const std::string bytes = c.log == "empty" ? "" : kLogWithZeroByte;
    const std::uint32_t attributes = c.log == "plain" ? 0 : kAttributes;
    if (hadLog) {
        SimulatedMachine::File& log = m.machine.FileAt(CheckMachine::kMarker);
        log.bytes = bytes;
        log.created = log.accessed = log.written = kOldTime;
        log.attributes = attributes;
    }
    auto killed = m.Start();
    if (c.jobRefused) killed->outerJob = SimulatedCheckWindows::OuterJob::forbidsBreakaway;
    const std::vector<std::string> before = c.phase.before;
    killed->killBefore = [before](const std::string& act) {
        for (const std::string& beginning : before) {
            if (act.rfind(beginning, 0) == 0) return true;
        }
        return false;
    };
    killed->killAtMs = c.phase.atMs;

    RunCheck(*killed, {"selftest"});
    ASSERT_TRUE(killed->killed()) << "the kill never came\n" << Printed(*killed);
    ASSERT_EQ(m.machine.HasFile(CheckMachine::kJournal), c.phase.recordWritten);

    auto next = m.Start();
    EXPECT_EQ(RunCheck(*next, {"--help"}), 0) << Printed(*next);

    if (c.phase.recordWritten) {
        ASSERT_FALSE(next->out.empty());
        EXPECT_EQ(next->out[0].rfind("launchcheck: a self-test begun at 2026-12-16 00:00:00 was "
                                     "ended before it finished; c:\\csb.log is ",
                                     0),
                  0u)
            << Printed(*next);
    } else {
        EXPECT_EQ(next->out[0].rfind("launchcheck: proves", 0), 0u) << "nothing to undo";
    }
    if (hadLog) {
        ASSERT_TRUE(m.machine.HasFile(CheckMachine::kMarker));
        const SimulatedMachine::File& log = m.machine.FileAt(CheckMachine::kMarker);
        EXPECT_EQ(log.bytes, bytes);
        EXPECT_EQ(log.written, kOldTime);
        EXPECT_EQ(log.attributes, attributes);
    } else {
        EXPECT_FALSE(m.machine.HasFile(CheckMachine::kMarker));
    }
    EXPECT_FALSE(m.machine.HasFile(CheckMachine::kJournal));
    EXPECT_EQ(m.WorkFolders(), std::vector<std::string>{});
    EXPECT_EQ(m.Running(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Phases, KilledTest, ::testing::ValuesIn(KillCases()), ParamName());

// With the job, nothing of the run outlives a killed launchcheck even before the next start.
TEST(Killed, NothingOfTheRunOutlivesLaunchcheckWhereWindowsTiesIt) {
    CheckMachine m;
    auto killed = m.Start();
    killed->killAtMs = 2500;

    RunCheck(*killed, {"selftest"});

    EXPECT_EQ(m.Running(), std::vector<std::string>{});
}

// The record goes only once c:\csb.log reads back as it was: where it cannot be put back, the
// record stays for the next start, which tries again.
TEST(Killed, ARecordThatCannotBeUndoneYetStaysForTheNextStart) {
    CheckMachine m;
    m.machine.FileAt(CheckMachine::kMarker).bytes = kLogWithZeroByte;
    auto killed = m.Start();
    killed->killAtMs = 2500;
    RunCheck(*killed, {"selftest"});
    // A program holds c:\csb.log now, sharing nothing.
    m.machine.FileAt(CheckMachine::kMarker).heldBy = SimulatedMachine::Holder{0x80000000, 0};

    auto blocked = m.Start();
    RunCheck(*blocked, {"--help"});

    ASSERT_EQ(blocked->err.size(), 1u) << Printed(*blocked);
    EXPECT_NE(blocked->err[0].find("c:\\csb.log could not be put back as it was"),
              std::string::npos)
        << blocked->err[0];
    EXPECT_NE(blocked->err[0].find("the next start of launchcheck tries again"), std::string::npos);
    EXPECT_TRUE(m.machine.HasFile(CheckMachine::kJournal));

    m.machine.FileAt(CheckMachine::kMarker).heldBy.reset();
    auto next = m.Start();
    RunCheck(*next, {"--help"});
    EXPECT_EQ(m.machine.FileAt(CheckMachine::kMarker).bytes, kLogWithZeroByte);
    EXPECT_FALSE(m.machine.HasFile(CheckMachine::kJournal));
    EXPECT_EQ(m.WorkFolders(), std::vector<std::string>{});
}

// Where c:\csb.log cannot be put back at the end of a run, the record stays and says so; the next
// start puts it back.
TEST(Killed, ARunWhoseFileCannotBePutBackLeavesItsRecord) {
    CheckMachine m;
    m.machine.FileAt(CheckMachine::kMarker).bytes = kLogWithZeroByte;
    m.machine.FileAt(CheckMachine::kMarker).written = kOldTime;
    auto windows = m.Start();
    windows->refuse = [](const std::string& act) -> platform::WinError {
        return act == "SetHeldTimesAndAttributes" ? 5 : 0;
    };

    EXPECT_EQ(RunCheck(*windows, {"selftest"}), check::kSelfTestCouldNotRun) << Printed(*windows);

    ASSERT_FALSE(windows->err.empty());
    EXPECT_NE(windows->err[0].find("c:\\csb.log could not be put back as it was: its times and "
                                   "attributes cannot be put back (Windows error 5: Access is denied)"),
              std::string::npos)
        << Printed(*windows);
    EXPECT_TRUE(m.machine.HasFile(CheckMachine::kJournal));
    auto next = m.Start();
    RunCheck(*next, {"--help"});
    EXPECT_EQ(m.machine.FileAt(CheckMachine::kMarker).written, kOldTime);
    EXPECT_FALSE(m.machine.HasFile(CheckMachine::kJournal));
}

// A launchcheck that runs holds its record: another start leaves it alone, and says so.
TEST(Killed, ARunningSelfTestsRecordIsLeftAlone) {
    CheckMachine m;
    m.machine.FileAt(CheckMachine::kMarker).bytes = kLogWithZeroByte;
    auto running = m.Start();
    std::vector<std::unique_ptr<SimulatedCheckWindows>> others;
    std::vector<int> codes;
    running->refuse = [&](const std::string& act) -> platform::WinError {
        if (act.rfind("StartDebugged", 0) == 0 && others.empty()) {
            for (const char* command : {"selftest", "trace"}) {
                others.push_back(m.Start());
                codes.push_back(RunCheck(*others.back(),
                                         std::string(command) == "selftest"
                                             ? std::vector<std::string>{"selftest"}
                                             : std::vector<std::string>{"trace", "--", "missing.exe"}));
            }
        }
        return 0;
    };

    EXPECT_EQ(RunCheck(*running, {"selftest"}), check::kSelfTestPassed) << Printed(*running);

    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0], check::kSelfTestCouldNotRun);
    EXPECT_NE(others[0]->err.at(0).find("another launchcheck self-test runs now"),
              std::string::npos)
        << Printed(*others[0]);
    EXPECT_NE(others[1]->err.at(0).find("a launchcheck self-test runs now"), std::string::npos)
        << Printed(*others[1]);
    EXPECT_EQ(m.machine.FileAt(CheckMachine::kMarker).bytes, kLogWithZeroByte);
    EXPECT_FALSE(m.machine.HasFile(CheckMachine::kJournal));
}

// Killed while it wrote its record, launchcheck had not yet touched c:\csb.log: what of the
// record was written is no record, and goes with the folder it names.
TEST(Killed, ARecordCutShortIsNoRecordAndGoes) {
    const check::JournalRecord record{"2026-12-16 00:00:00", "C:\\Temp\\launchcheck-1\\",
                                      {true, 0x20, 1, 2, 3, kLogWithZeroByte}};
    const std::string whole = check::FormatRecord(record);
    check::JournalRecord read;
    ASSERT_EQ(check::ParseRecord(whole, read), check::RecordRead::whole);
    EXPECT_EQ(read.folder, record.folder);
    EXPECT_EQ(read.saved.bytes, kLogWithZeroByte);
    EXPECT_EQ(read.saved.written, 3u);
    for (std::size_t length = 0; length < whole.size(); ++length) {
        ASSERT_EQ(check::ParseRecord(whole.substr(0, length), read), check::RecordRead::cut)
            << "cut to " << length << " bytes";
    }
    // A file system may keep a file's new length but not its last data, which reads as zeros.
    std::string zerosAtTheEnd = whole;
    zerosAtTheEnd.replace(whole.size() - 4, 4, 4, '\0');
    EXPECT_EQ(check::ParseRecord(zerosAtTheEnd, read), check::RecordRead::cut)
        << "a record whose last bytes are zeros";

    CheckMachine m;
    m.machine.FileAt(CheckMachine::kMarker).bytes = "the packager's";
    m.machine.FileAt(CheckMachine::kJournal).bytes = whole.substr(0, whole.find("bytes: "));
    m.machine.AddFolder("C:\\Temp\\launchcheck-1");
    auto next = m.Start();
    RunCheck(*next, {"--help"});
    EXPECT_EQ(next->out.at(0).rfind("launchcheck: a self-test was ended while it wrote its record, "
                                    "before it touched c:\\csb.log",
                                    0),
              0u)
        << Printed(*next);
    EXPECT_EQ(m.machine.FileAt(CheckMachine::kMarker).bytes, "the packager's");
    EXPECT_FALSE(m.machine.HasFile(CheckMachine::kJournal));
    EXPECT_EQ(m.WorkFolders(), std::vector<std::string>{});
}

// --- records launchcheck did not make ------------------------------------------------------

// Any user may make files in C:\ on 2000 and XP, the record's folder, and launchcheck runs as an
// administrator or SYSTEM: a record it did not make, or one that names what is not its run's,
// must turn it against nothing. Each row plants a record, with a program running from the
// folder it names and files there, and the packager's c:\csb.log; the next start is --help.
enum class Trust { own, otherOwner, othersMayWrite, othersMayChangePermissions, noList, twoNames, link };
enum class Outcome {
    undone,       // the record is believed: c:\csb.log put back, the record gone
    folderLeft,   // believed, but its folder is no run's: named and left, nothing in it ended
    foreign,      // not believed: nothing done at all, the record stays
    notPutBack,   // believed, but c:\csb.log is not plain: nothing written, the record stays
};

struct Hostile {
    const char* name;
    Trust trust;
    std::string folder;
    // The record's text: "whole" is a record as launchcheck writes it, saying c:\csb.log held
    // "saved"; anything else is taken as it stands.
    std::string text;
    Outcome outcome;
    const char* line;  // what the one line says
    bool csbLogLinked = false;  // c:\csb.log is a second name of C:\app\settings.ini
    bool csbLogALink = false;   // c:\csb.log is a symbolic link to C:\app\settings.ini
    // On a drive that keeps no owners or access lists (FAT), where only the record's shape and
    // fields can be judged.
    bool fat = false;
};

const char kRunFolder[] = "C:\\Temp\\launchcheck-5\\";
const char kPrecious[] = "C:\\precious\\";

std::string WholeRecord(const std::string& folder) {
    return check::FormatRecord({"2026-12-15 10:00:00", folder, {true, 0x20, 1, 2, 3, "saved"}});
}

std::string WithField(std::string record, const std::string& field, const std::string& value) {
    const std::size_t at = record.find(field + ": ");
    const std::size_t end = record.find("\r\n", at);
    return record.replace(at, end - at, field + ": " + value);
}

const Hostile kHostile[] = {
    {"OwnRecord", Trust::own, kRunFolder, "whole", Outcome::undone, "is put back as it was"},
    {"OwnedByAnotherAccount", Trust::otherOwner, kRunFolder, "whole", Outcome::foreign,
     "belongs to the account S-1-5-21-7-7-7-1004"},
    {"OthersMayWrite", Trust::othersMayWrite, kRunFolder, "whole", Outcome::foreign,
     "the account S-1-5-32-545 (Users) may change it"},
    {"OthersMayChangeItsPermissions", Trust::othersMayChangePermissions, kRunFolder, "whole",
     Outcome::foreign, "the account S-1-5-32-545 (Users) may change it"},
    {"NoAccessList", Trust::noList, kRunFolder, "whole", Outcome::foreign, "no access list"},
    {"HardLink", Trust::twoNames, kRunFolder, "whole", Outcome::foreign, "2 names"},
    {"SymbolicLink", Trust::link, kRunFolder, "whole", Outcome::foreign, "a link or junction"},
    {"FolderElsewhere", Trust::own, kPrecious, "whole", Outcome::folderLeft,
     "its folder C:\\precious\\ stays"},
    {"DriveRoot", Trust::own, "C:\\", "whole", Outcome::folderLeft, "its folder C:\\ stays"},
    {"TheTemporaryFolder", Trust::own, "C:\\Temp\\", "whole", Outcome::folderLeft, "stays"},
    {"AnotherFolderInTheTemporaryFolder", Trust::own, "C:\\Temp\\precious\\", "whole",
     Outcome::folderLeft, "its folder C:\\Temp\\precious\\ stays"},
    {"AnotherAccountsTemp", Trust::own, "C:\\Users\\other\\AppData\\Local\\Temp\\launchcheck-5\\",
     "whole", Outcome::folderLeft, "stays"},
    {"DotDot", Trust::own, "C:\\Temp\\launchcheck-5\\..\\..\\precious\\", "whole",
     Outcome::folderLeft, "stays"},
    {"Share", Trust::own, "\\\\server\\share\\launchcheck-5\\", "whole", Outcome::folderLeft,
     "stays"},
    {"Relative", Trust::own, "Temp\\launchcheck-5\\", "whole", Outcome::folderLeft, "stays"},
    {"OtherDrive", Trust::own, "D:\\Temp\\launchcheck-5\\", "whole", Outcome::folderLeft, "stays"},
    {"CutNamingAFolderElsewhere", Trust::own, kPrecious, "cut", Outcome::folderLeft,
     "ended while it wrote its record"},
    {"AllAttributes", Trust::own, kRunFolder, "attributes", Outcome::foreign,
     "no record launchcheck writes"},
    {"HundredMegabytes", Trust::own, kRunFolder, "huge", Outcome::foreign,
     "no record launchcheck writes"},
    {"LongerThanItsLength", Trust::own, kRunFolder, "longer", Outcome::foreign,
     "no record launchcheck writes"},
    {"Garbage", Trust::own, kRunFolder, "garbage", Outcome::foreign,
     "no record launchcheck writes"},
    {"CsbLogAHardLink", Trust::own, kRunFolder, "whole", Outcome::notPutBack,
     "it has 2 names (hard links) now: nothing is written through it", true},
    {"CsbLogASymbolicLink", Trust::own, kRunFolder, "whole", Outcome::notPutBack,
     "it is a link or junction now: nothing is written through it", false, true},
    {"OthersMayWriteOnFat", Trust::othersMayWrite, kRunFolder, "whole", Outcome::undone,
     "is put back as it was", false, false, true},
    {"GarbageOnFat", Trust::own, kRunFolder, "garbage", Outcome::foreign,
     "no record launchcheck writes", false, false, true},
    {"HundredMegabytesOnFat", Trust::own, kRunFolder, "huge", Outcome::foreign,
     "no record launchcheck writes", false, false, true},
};

class HostileRecordTest : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileRecordTest, TurnsLaunchcheckAgainstNothing) {
    const Hostile& c = GetParam();
    CheckMachine m;
    // The folder the record names, with a file and a running program as a run would have them;
    // for a folder that is no run's, a program of a run's name there too.
    const std::string named = c.folder.rfind("C:\\", 0) == 0 ? c.folder : kPrecious;
    m.machine.FileAt(named + "silent\\keep.txt").bytes = "keep";
    const std::string programPath = named + "silent\\launch.exe";
    m.machine.FileAt(programPath).bytes = "a program";
    const std::uint32_t program = m.machine.AddProcess("launch.exe").pid;
    m.machine.FindProcess(program)->path = programPath;
    const std::uint32_t elsewhere = m.machine.AddProcess("launch.exe").pid;
    m.machine.FindProcess(elsewhere)->path = "C:\\other\\launch.exe";
    m.machine.FileAt(kPrecious + std::string("data.txt")).bytes = "precious";
    m.machine.FileAt("C:\\app\\settings.ini").bytes = "[settings]";
    if (c.csbLogLinked) {
        ASSERT_TRUE(m.machine.AddHardLink("C:\\app\\settings.ini", CheckMachine::kMarker));
    } else if (c.csbLogALink) {
        m.machine.FileAt(CheckMachine::kMarker).linkTarget = "C:\\app\\settings.ini";
    } else {
        m.machine.FileAt(CheckMachine::kMarker).bytes = "the packager's";
    }

    std::string text = c.text;
    const std::string whole = WholeRecord(c.folder);
    if (text == "whole") text = whole;
    if (text == "cut") text = whole.substr(0, whole.find("c:\\csb.log: "));
    if (text == "attributes") text = WithField(whole, "attributes", "4294967295");
    if (text == "huge") text = WithField(whole, "bytes", "104857600");
    if (text == "longer") text = whole + "more";
    if (text == "garbage") text = "folder: " + c.folder + "\r\n\r\n";
    SimulatedMachine::File& record =
        m.machine.FileAt(c.trust == Trust::link ? "C:\\elsewhere\\record" : CheckMachine::kJournal);
    record.bytes = text;
    if (c.trust == Trust::otherOwner) record.owner = "S-1-5-21-7-7-7-1004";
    if (c.trust == Trust::othersMayWrite) record.allowed.push_back({"S-1-5-32-545", 0x0002});
    // WRITE_DAC: whoever may change the access list may give themselves any right.
    if (c.trust == Trust::othersMayChangePermissions) {
        record.allowed.push_back({"S-1-5-32-545", 0x00040000});
    }
    if (c.trust == Trust::noList) record.unlisted = true;
    if (c.trust == Trust::twoNames) {
        ASSERT_TRUE(m.machine.AddHardLink(CheckMachine::kJournal, "C:\\elsewhere\\second"));
    }
    if (c.trust == Trust::link) m.machine.FileAt(CheckMachine::kJournal).linkTarget = "C:\\elsewhere\\record";

    auto next = m.Start();
    next->volumeKeepsOwners = !c.fat;
    EXPECT_EQ(RunCheck(*next, {"--help"}), 0) << Printed(*next);

    const std::vector<std::string>& said = c.outcome == Outcome::undone ||
                                                   c.outcome == Outcome::folderLeft
                                               ? next->out
                                               : next->err;
    ASSERT_FALSE(said.empty()) << Printed(*next);
    EXPECT_NE(said[0].find(c.line), std::string::npos) << Printed(*next);
    if (c.outcome == Outcome::foreign) {
        EXPECT_NE(said[0].find("was not made by launchcheck"), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("del c:\\csb.log.launchcheck-journal"), std::string::npos);
    }
    // Never anything outside the run's own folder, nor a program of another folder.
    EXPECT_EQ(m.machine.FileAt(kPrecious + std::string("data.txt")).bytes, "precious");
    EXPECT_NE(m.machine.FindLive(elsewhere), nullptr) << "a program of another folder";
    EXPECT_EQ(m.machine.FileAt("C:\\app\\settings.ini").bytes, "[settings]");
    const bool runsFolder = c.folder == kRunFolder;
    // The run's own processes go before c:\csb.log is touched; its folder only once it is back.
    const bool ended = runsFolder && (c.outcome == Outcome::undone || c.outcome == Outcome::notPutBack);
    EXPECT_EQ(m.machine.FindLive(program) != nullptr, !ended)
        << "the program of the folder the record names";
    EXPECT_EQ(m.machine.HasFile(named + "silent\\keep.txt"),
              !(runsFolder && c.outcome == Outcome::undone));
    if (!c.csbLogLinked && !c.csbLogALink) {
        const bool putBack = c.outcome == Outcome::undone ||
                             (c.outcome == Outcome::folderLeft && c.text == "whole");
        EXPECT_EQ(m.machine.FileAt(CheckMachine::kMarker).bytes,
                  putBack ? "saved" : "the packager's");
    }
    const bool recordStays = c.outcome == Outcome::foreign || c.outcome == Outcome::notPutBack;
    EXPECT_EQ(m.machine.HasFile(CheckMachine::kJournal), recordStays);
    if (c.outcome == Outcome::foreign) {
        // The trace goes on beside it (here to a launcher that is not there); the self-test
        // begins nothing.
        auto trace = m.Start();
        trace->volumeKeepsOwners = !c.fat;
        EXPECT_EQ(RunCheck(*trace, {"trace", "--", "C:\\nowhere\\launch.exe"}),
                  check::kExitCannotStart)
            << Printed(*trace);
        EXPECT_NE(trace->err.at(0).find("was not made by launchcheck"), std::string::npos);
        auto selftest = m.Start();
        selftest->volumeKeepsOwners = !c.fat;
        EXPECT_EQ(RunCheck(*selftest, {"selftest"}), check::kSelfTestCouldNotRun);
        EXPECT_FALSE(m.machine.HasFile("C:\\Temp\\launchcheck-report.txt"))
            << "the self-test began nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(Records, HostileRecordTest, ::testing::ValuesIn(kHostile), ParamName());

// The removal of a run's folder takes a link or junction in it away as the link itself: what it
// leads to, outside the folder, is never entered.
TEST(Killed, ALinkInTheRunsFolderGoesAsTheLinkItself) {
    CheckMachine m;
    m.machine.FileAt(CheckMachine::kMarker).bytes = "the packager's";
    m.machine.FileAt(kPrecious + std::string("data.txt")).bytes = "precious";
    m.machine.FileAt(kRunFolder + std::string("silent\\Setup.exe")).bytes = "a stand-in";
    SimulatedMachine::File& junction = m.machine.FileAt(kRunFolder + std::string("silent\\j"));
    junction.attributes = SimulatedMachine::kDirectory;
    junction.linkTarget = kPrecious;
    m.machine.FileAt(kRunFolder + std::string("file-link")).linkTarget =
        kPrecious + std::string("data.txt");
    m.machine.FileAt(CheckMachine::kJournal).bytes = WholeRecord(kRunFolder);

    auto next = m.Start();
    RunCheck(*next, {"--help"});

    EXPECT_NE(next->out.at(0).find("its folder removed"), std::string::npos) << Printed(*next);
    EXPECT_EQ(m.machine.FileAt(kPrecious + std::string("data.txt")).bytes, "precious");
    EXPECT_EQ(m.WorkFolders(), std::vector<std::string>{});
}

// Nothing of c:\csb.log is touched while the run's processes cannot be told: a list that cannot
// be read is no empty one.
TEST(Killed, NothingIsPutBackWhileTheRunsProcessesCannotBeTold) {
    CheckMachine m;
    m.machine.FileAt(CheckMachine::kMarker).bytes = "the packager's";
    m.machine.AddFolder("C:\\Temp\\launchcheck-5");
    m.machine.FileAt(CheckMachine::kJournal).bytes = WholeRecord(kRunFolder);
    auto next = m.Start();
    next->refuse = [](const std::string& act) -> platform::WinError {
        return act == "Processes" ? 8 : 0;
    };

    RunCheck(*next, {"--help"});

    ASSERT_EQ(next->err.size(), 1u) << Printed(*next);
    EXPECT_NE(next->err[0].find("the process list cannot be read"), std::string::npos)
        << next->err[0];
    EXPECT_EQ(m.machine.FileAt(CheckMachine::kMarker).bytes, "the packager's");
    EXPECT_TRUE(m.machine.HasFile(CheckMachine::kJournal));
}

// A self-test on a machine whose c:\csb.log holds the packager's log, killed in its wait (the
// launcher waiting for the stand-in's helper); where the job is refused, its run goes on without
// it. The machine as the kill left it.
void KillASelfTestInItsWait(CheckMachine& m, bool jobRefused = false) {
    m.machine.FileAt(CheckMachine::kMarker).bytes = kLogWithZeroByte;
    auto killed = m.Start();
    if (jobRefused) killed->outerJob = SimulatedCheckWindows::OuterJob::forbidsBreakaway;
    killed->killAtMs = 2500;
    RunCheck(*killed, {"selftest"});
    ASSERT_TRUE(killed->killed());
    ASSERT_TRUE(m.machine.HasFile(CheckMachine::kJournal));
}

// Where in a program's acts the first (or the last) that begins so stands; -1 for none.
std::ptrdiff_t ActIndex(const std::vector<std::string>& acts, const std::string& beginning,
                        bool last = false) {
    std::ptrdiff_t found = -1;
    for (std::size_t at = 0; at < acts.size(); ++at) {
        if (acts[at].rfind(beginning, 0) == 0) {
            found = static_cast<std::ptrdiff_t>(at);
            if (!last) break;
        }
    }
    return found;
}

// The order the undoing promises, not only its end: the record is durable before c:\csb.log is
// touched; the run's processes are looked for (and what runs of them ended) before the file is
// put back; the file is back and read back before the record goes; the folder goes last.
TEST(Killed, TheUndoingKeepsItsOrder) {
    CheckMachine m;
    m.machine.FileAt(CheckMachine::kMarker).bytes = kLogWithZeroByte;
    auto killed = m.Start();
    killed->killAtMs = 2500;
    RunCheck(*killed, {"selftest"});
    ASSERT_NE(ActIndex(killed->acts, "HoldNewFile"), -1);
    EXPECT_LT(ActIndex(killed->acts, "HoldNewFile"), ActIndex(killed->acts, "WriteFile c:\\csb.log"))
        << "the record is written before the file is touched";

    auto next = m.Start();
    RunCheck(*next, {"--help"});

    const std::vector<std::string>& acts = next->acts;
    const auto listed = ActIndex(acts, "Processes");
    const auto putBack = ActIndex(acts, "HoldToRewrite c:\\csb.log");
    const auto readBack = ActIndex(acts, "ReadHeld", true);
    const auto recordGone = ActIndex(acts, "RemoveHeldFile");
    const auto folderGone = ActIndex(acts, "RemoveEmptyFolder", true);
    ASSERT_NE(listed, -1) << "the run's processes were looked for";
    ASSERT_NE(putBack, -1);
    EXPECT_LT(listed, putBack) << "nothing is put back before the run is known to be gone";
    EXPECT_LT(ActIndex(acts, "Processes", true), putBack);
    EXPECT_LT(putBack, readBack);
    EXPECT_LT(readBack, recordGone) << "the record goes only once the file reads back";
    EXPECT_LT(recordGone, folderGone) << "the folder goes last";
    EXPECT_EQ(m.machine.FileAt(CheckMachine::kMarker).bytes, kLogWithZeroByte);
}

// Where Windows refused to tie the run to launchcheck's life, a killed self-test's run goes on
// after it: the next start ends that run before it touches c:\csb.log (the launcher would write
// its marker into the put-back file otherwise), then puts the file back.
TEST(Killed, ARunThatOutlivedItsKilledSelfTestIsEndedBeforeTheFileIsPutBack) {
    CheckMachine m;
    ASSERT_NO_FATAL_FAILURE(KillASelfTestInItsWait(m, true));
    ASSERT_FALSE(m.Running().empty()) << "the run goes on without its launchcheck";

    auto next = m.Start();
    RunCheck(*next, {"--help"});

    const auto ended = ActIndex(next->acts, "Terminate");
    ASSERT_NE(ended, -1) << Printed(*next);
    EXPECT_LT(ended, ActIndex(next->acts, "HoldToRewrite c:\\csb.log"))
        << "the run is ended before the file is put back";
    EXPECT_EQ(m.Running(), std::vector<std::string>{});
    EXPECT_EQ(m.machine.FileAt(CheckMachine::kMarker).bytes, kLogWithZeroByte);
    EXPECT_FALSE(m.machine.HasFile(CheckMachine::kJournal));
    ASSERT_FALSE(next->out.empty());
    EXPECT_NE(next->out[0].find(" of its processes ended"), std::string::npos) << Printed(*next);
}

// The undoing comes first at every start, whatever its command: a trace and a self-test undo a
// killed run as --help does, before anything of their own.
TEST(Killed, EveryStartUndoesFirstWhateverItsCommand) {
    const std::vector<std::vector<std::string>> commands = {
        {"trace", "--", "C:\\nowhere\\launch.exe"}, {"selftest"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        CheckMachine m;
        ASSERT_NO_FATAL_FAILURE(KillASelfTestInItsWait(m));

        auto next = m.Start();
        RunCheck(*next, command);

        ASSERT_FALSE(next->out.empty()) << Printed(*next);
        EXPECT_EQ(next->out[0].rfind("launchcheck: a self-test begun at ", 0), 0u)
            << Printed(*next);
        EXPECT_EQ(m.machine.FileAt(CheckMachine::kMarker).bytes, kLogWithZeroByte);
        EXPECT_FALSE(m.machine.HasFile(CheckMachine::kJournal));
    }
}

// A run that ran on after its killed self-test and ended by itself before the undoing gave up on
// it is told as such, never as a run of which nothing ran on.
TEST(Killed, ARunThatEndedByItselfIsNotToldAsOneThatNeverRanOn) {
    CheckMachine m;
    ASSERT_NO_FATAL_FAILURE(KillASelfTestInItsWait(m, true));
    ASSERT_FALSE(m.Running().empty());

    auto next = m.Start();
    next->refuse = [](const std::string& act) -> platform::WinError {
        return act.rfind("Terminate", 0) == 0 ? 5 : 0;
    };
    RunCheck(*next, {"--help"});

    ASSERT_FALSE(next->out.empty()) << Printed(*next);
    EXPECT_NE(next->out[0].find(", what ran on of its run ended by itself, its folder removed"),
              std::string::npos)
        << Printed(*next);
    EXPECT_EQ(m.machine.FileAt(CheckMachine::kMarker).bytes, kLogWithZeroByte);
}

// A process of the killed run that will not end keeps c:\csb.log as it is: the run could still
// write into it. The record stays for the next start, which tries again.
TEST(Killed, NothingIsPutBackWhileAProcessOfTheRunWillNotEnd) {
    CheckMachine m;
    ASSERT_NO_FATAL_FAILURE(KillASelfTestInItsWait(m, true));
    ASSERT_FALSE(m.Running().empty());
    // One of the run's programs that never ends by itself.
    check::JournalRecord record;
    check::ParseRecord(m.machine.FileAt(CheckMachine::kJournal).bytes, record);
    ASSERT_FALSE(record.folder.empty());
    SimulatedMachine::Process& stuck = m.machine.AddProcess("setup-helper.tmp");
    stuck.path = record.folder + "silent\\setup-helper.tmp";
    const std::string borrowed = m.machine.FileAt(CheckMachine::kMarker).bytes;

    auto next = m.Start();
    next->refuse = [](const std::string& act) -> platform::WinError {
        return act.rfind("Terminate", 0) == 0 ? 5 : 0;
    };
    RunCheck(*next, {"--help"});

    ASSERT_FALSE(next->err.empty()) << Printed(*next);
    EXPECT_NE(next->err[0].find("the next start of launchcheck tries again"), std::string::npos)
        << Printed(*next);
    EXPECT_EQ(m.machine.FileAt(CheckMachine::kMarker).bytes, borrowed) << "not touched";
    EXPECT_TRUE(m.machine.HasFile(CheckMachine::kJournal));

    auto again = m.Start();
    RunCheck(*again, {"--help"});
    EXPECT_EQ(m.machine.FileAt(CheckMachine::kMarker).bytes, kLogWithZeroByte);
    EXPECT_FALSE(m.machine.HasFile(CheckMachine::kJournal));
    EXPECT_EQ(m.Running(), std::vector<std::string>{});
}

}  // namespace
