#pragma once

#include <string>

#include "check/marker_file.h"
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

// A record read back: whole, or cut (its writer was killed before it ended it, and so before it
// touched c:\csb.log); the folder is read from a cut one where it got that far.
enum class RecordRead { whole, cut };
RecordRead ParseRecord(const std::string& text, JournalRecord& record);

// What a start found of a killed run, and what it did about it.
struct Recovery {
    enum class Found {
        nothing,
        liveRun,    // another launchcheck holds the record: its self-test runs now
        undone,     // the run was undone
        notUndone,  // c:\csb.log could not be put back: the record stays for the next start
    };
    Found found = Found::nothing;
    std::string line;  // the one line that tells it; empty when nothing was found
};

Recovery RecoverKilledRun(platform::CheckWindows& windows);

}  // namespace check
