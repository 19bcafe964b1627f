#pragma once

#include <string>

#include "check/record/marker_file.h"
#include "check/record/run_folder.h"
#include "platform/check_windows.h"

// The self-test's promise that c:\csb.log comes back as it was also holds when launchcheck is
// killed, where nothing of it runs to put it back: before it touches the file, it writes down
// durably what the file was and where its run lives (the journal, beside the file it guards), and
// it holds that record while the run goes on. Every start of launchcheck first undoes a run whose
// record no running launchcheck holds: it ends what runs of it, puts the file back, and only once
// the file reads back as it was removes the record, then the run's folder.
namespace check {

inline constexpr char kJournalPath[] = "c:\\csb.log.launchcheck-journal";

struct JournalRecord {
    std::string started;  // the local time the run began
    std::string folder;   // the run's folder, ending in a backslash
    SavedFile saved;      // c:\csb.log before the run
};

std::string FormatRecord(const JournalRecord& record);

// A record read back: whole; cut (its writer was killed before it ended it, and so before it
// touched c:\csb.log: a beginning of a record as launchcheck writes one), the folder read from it
// where it got that far; or no record of launchcheck's at all.
enum class RecordRead { whole, cut, foreign };
RecordRead ParseRecord(const std::string& text, JournalRecord& record);

// Why a held record is not launchcheck's own to believe: empty when it is. Its own is a plain
// file, owned by the administrators, SYSTEM or this account, that no other account may change
// (where the volume keeps owners: on FAT it proves nothing, and the checks of what the record
// says alone hold).
std::string RecordDoubt(platform::CheckWindows& windows, const platform::HeldFile& held);

// What undoing a run came to.
struct Undone {
    Ended processes;           // what ending the run's processes came to
    std::string problem;       // c:\csb.log is not back as it was: what stands in the way
    std::string recordLeft;    // the record stays though the file is back: what to do
    std::string folderLeft;    // the folder stays: why
};

// Undoes a run, the one way both a self-test's own end and the next start's recovery take: what
// still runs of it is ended (c:\csb.log is not touched while anything of it may still run), the
// file is put back and on the disk, then the record goes (removed with the held record id; with
// 0, none is held), then the folder, where it is one of a run's (IsRunFolder); another is left.
Undone UndoRun(platform::CheckWindows& windows, const std::string& folder, bool folderIsRuns,
               const SavedFile* saved, std::uint32_t record);

// What a start found of a killed run, and what it did about it.
struct Recovery {
    enum class Found {
        nothing,
        liveRun,    // another launchcheck holds the record: its self-test runs now
        undone,     // the run was undone
        notUndone,  // c:\csb.log could not be put back: the record stays for the next start
        foreign,    // a record launchcheck did not make: nothing it says is acted on
    };
    Found found = Found::nothing;
    std::string line;  // the one line that tells it; empty when nothing was found
};

Recovery RecoverKilledRun(platform::CheckWindows& windows);

}  // namespace check
