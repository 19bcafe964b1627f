// launchcheck killed: ended from outside at each phase of a self-test, where none of its own code
// runs to put anything back. The next start of launchcheck, whatever its command, must find the
// machine as the killed one found it: c:\csb.log byte for byte with its time and attributes (or
// no file), nothing of the run running, no folder, no record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "check/journal.h"
#include "check/selftest.h"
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
    {"WhilePuttingBack", Fault::none, {"SetFileTimes c:\\csb.log", "RemoveFile c:\\csb.log"},
     std::nullopt, true},
    {"BeforeTheRecordGoes", Fault::none, {"RemoveHeldFile"}, std::nullopt, true},
};

struct KillCase {
    std::string name;
    Phase phase;
    std::string log;  // "packager", "empty" or "none"
    bool jobRefused;
};

std::vector<KillCase> KillCases() {
    std::vector<KillCase> cases;
    for (const Phase& phase : kPhases) {
        for (const char* log : {"packager", "empty", "none"}) {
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
    if (hadLog) {
        SimulatedMachine::File& log = m.machine.FileAt(CheckMachine::kMarker);
        log.bytes = bytes;
        log.created = log.accessed = log.written = kOldTime;
        log.attributes = kAttributes;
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
        EXPECT_EQ(log.attributes, kAttributes);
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
        return act == "SetFileTimes c:\\csb.log" ? 5 : 0;
    };

    EXPECT_EQ(RunCheck(*windows, {"selftest"}), check::kSelfTestCouldNotRun) << Printed(*windows);

    ASSERT_FALSE(windows->err.empty());
    EXPECT_NE(windows->err[0].find("c:\\csb.log could not be put back as it was: its times cannot "
                                   "be put back (Windows error 5)"),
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

}  // namespace
