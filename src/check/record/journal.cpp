/*
 * Writes the journal's record as text, reads it back with suspicion, and undoes the run that a
 * leftover record tells of. RecoverKilledRun takes hold of the file, has RecordDoubt judge who
 * could have written it and ParseRecord judge what it says, and acts through UndoRun when neither
 * objects. The record goes away only after c:\csb.log is back, so a failure or a kill in between
 * leaves it for the next start. Undoing can therefore be repeated from the beginning.
 */
#include "check/record/journal.h"

#include <functional>

#include "check/record/run_folder.h"
#include "check/common/text.h"
#include "check/common/windows_text.h"

namespace check {
namespace {

// The record's first line says what it is, to a person who finds the file, too.
const char kTitle[] =
    "launchcheck journal: c:\\csb.log as it was before a self-test; launchcheck puts it back when "
    "it next starts";
// Written after everything else, so finding it in its place shows that the writer got to the end.
const char kEnd[] = "end of record";
// ReadFields steps over this by the number 2, so its length cannot change alone.
const char kLineEnd[] = "\r\n";

// The accounts a record of launchcheck's may belong to and be changed by, beside the one it runs
// as: the administrators and SYSTEM; and the owner's own rights, whoever owns it.
const char kAdministrators[] = "S-1-5-32-544";
const char kSystem[] = "S-1-5-18";
// An entry for this account grants rights to whoever owns the file, and RecordDoubt has checked
// the owner by then.
const char kOwnerRights[] = "S-1-3-4";
// The rights that change a file, its data, its attributes, its name or who may do what to it:
// write data, append, write extended attributes and attributes, delete, write the access list,
// take ownership, and the generic write and all.
constexpr std::uint32_t kChangingRights =
    0x0002 | 0x0004 | 0x0010 | 0x0100 | 0x00010000 | 0x00040000 | 0x00080000 | 0x40000000 |
    0x10000000;

// "name: value" lines, up to the empty line that ends them; false when the text ends first.
bool ReadFields(const std::string& text, std::size_t& at,
                const std::function<void(const std::string&, const std::string&)>& field) {
    // at moves past whole lines only. On true it stands right behind the empty line, where the
    // saved bytes begin; on false it stays at the start of the line that was cut.
    for (;;) {
        const std::size_t end = text.find(kLineEnd, at);
        if (end == std::string::npos) return false;
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        if (line.empty()) return true;
        // Splits at the first ": ", so a value may hold another one. The name c:\csb.log survives,
        // since a backslash and not a space follows its colon. Lines without the separator are
        // passed over.
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos) field(line.substr(0, colon), line.substr(colon + 2));
    }
}

// The value must hold no line end, as ReadFields would take the rest for another line. That is why
// the file's bytes are not written as a field.
std::string Field(const char* name, const std::string& value) {
    return std::string(name) + ": " + value + kLineEnd;
}

std::string Number(std::uint64_t value) { return std::to_string(value); }

// An account as a person knows it, where it is one of the well-known ones that may be given the
// right to change a file in C:\.
std::string Account(const std::string& sid) {
    // Names are for the message alone; an account that is not in the table is shown by its bare
    // SID.
    static const char* const kKnown[][2] = {{"S-1-1-0", "Everyone"},
                                            {"S-1-5-11", "Authenticated Users"},
                                            {"S-1-5-4", "INTERACTIVE"},
                                            {"S-1-5-32-545", "Users"},
                                            {"S-1-5-32-547", "Power Users"}};
    for (const auto& known : kKnown) {
        if (sid == known[0]) return sid + " (" + known[1] + ")";
    }
    return sid;
}

}  // namespace

// The size comes before the raw bytes, so the file may hold anything, even empty lines or the end
// mark itself. A file holding "hello" gives "bytes: 5", an empty line, hello, a line end, "end of
// record" and a line end. With no file the field says "none" and the size is 0.
std::string FormatRecord(const JournalRecord& record) {
    const SavedFile& saved = record.saved;
    return std::string(kTitle) + kLineEnd + Field("started", record.started) +
           Field("folder", record.folder) +
           Field("c:\\csb.log", saved.existed ? "there" : "none") +
           Field("attributes", Number(saved.attributes)) + Field("created", Number(saved.created)) +
           Field("accessed", Number(saved.accessed)) + Field("written", Number(saved.written)) +
           Field("bytes", Number(saved.bytes.size())) + kLineEnd + saved.bytes + kLineEnd + kEnd +
           kLineEnd;
}

// Tells three things apart: whole, cut (a beginning of what FormatRecord writes) and foreign
// (something it could not have written). record is filled in along the way, so a cut one may hold
// the start time and the folder, while its saved part must not be used.
RecordRead ParseRecord(const std::string& text, JournalRecord& record) {
    record = JournalRecord{};
    const std::string title = std::string(kTitle) + kLineEnd;
    // A text shorter than the title is cut if it matches the title's beginning, and that includes
    // an empty file. Anything else that differs is foreign.
    if (text.compare(0, title.size(), title) != 0) {
        // Cut before its title was whole, or not launchcheck's.
        return title.compare(0, text.size(), text) == 0 ? RecordRead::cut : RecordRead::foreign;
    }
    std::size_t at = title.size();
    // Once false it stays false, so one unreadable number spoils the record wherever it stands.
    bool numbersRead = true;
    std::string there;
    std::uint64_t attributes = 0, size = 0;
    const bool fieldsEnded = ReadFields(text, at, [&](const std::string& name,
                                                      const std::string& value) {
        // Names that are not listed are ignored, and a missing number stays 0. A missing
        // c:\csb.log field leaves there empty, which is refused below.
        if (name == "started") record.started = value;
        if (name == "folder") record.folder = value;
        if (name == "c:\\csb.log") there = value;
        if (name == "attributes") numbersRead = numbersRead && ReadWhole(value, attributes);
        if (name == "created") numbersRead = numbersRead && ReadWhole(value, record.saved.created);
        if (name == "accessed") numbersRead = numbersRead && ReadWhole(value, record.saved.accessed);
        if (name == "written") numbersRead = numbersRead && ReadWhole(value, record.saved.written);
        if (name == "bytes") numbersRead = numbersRead && ReadWhole(value, size);
    });
    // Has to come before the checks below: a record cut among its fields may lack the c:\csb.log
    // field, and would be taken for foreign.
    if (!fieldsEnded) return RecordRead::cut;
    // What launchcheck never writes: a record that says it is not its own.
    if (!numbersRead || (there != "there" && there != "none") ||
        (attributes & ~static_cast<std::uint64_t>(kKeptAttributes)) != 0 ||
        size > kMostSavedBytes || (there == "none" && size != 0)) {
        return RecordRead::foreign;
    }
    // These are 17 characters: two line ends of 2 and the 13 of the end mark.
    const std::string tail = std::string(kLineEnd) + kEnd + kLineEnd;
    const std::size_t length = static_cast<std::size_t>(size);  // at most kMostSavedBytes
    // With 5 saved bytes the text has to reach exactly at + 22. A shorter one was cut while it was
    // written; a longer one holds something FormatRecord does not write. The limit on size above
    // keeps this sum from overflowing.
    if (text.size() < at + length + tail.size()) return RecordRead::cut;
    if (text.size() > at + length + tail.size()) return RecordRead::foreign;
    // A file system may keep a file's new length but not its last data, which reads as zeros.
    if (text.compare(at + length, tail.size(), tail) != 0) return RecordRead::cut;
    record.saved.existed = there == "there";
    // Loses nothing, as bits outside kKeptAttributes were refused above.
    record.saved.attributes = static_cast<std::uint32_t>(attributes);
    record.saved.bytes = text.substr(at, length);
    return RecordRead::whole;
}

// Gives back why the held file may not be launchcheck's own record, or an empty string for no
// doubt. It matters because a record names processes to end, a folder to remove and bytes to
// write. What cannot be found out counts as a doubt. The questions go to the held file by its id,
// not to its path.
std::string RecordDoubt(platform::CheckWindows& windows, const platform::HeldFile& held) {
    if (!PlainFile(held.state)) return NotPlainReason(held.state);
    const platform::Answer<platform::FileSecurity> security = windows.HeldFileSecurity(held.id);
    if (!security.ok()) {
        return "who owns it and may change it cannot be read (" + ErrorText(windows, security.error) + ")";
    }
    // Without kept security there is no owner or access list to judge, so the record's contents
    // decide alone.
    if (!security.value.kept) return std::string();
    const platform::Answer<std::string> account = windows.AccountSid();
    if (!account.ok()) {
        return "the account launchcheck runs as cannot be read (" + ErrorText(windows, account.error) + ")";
    }
    const auto trusted = [&](const std::string& sid) {
        return sid == kAdministrators || sid == kSystem || sid == account.value;
    };
    // The owner is judged even before the list, since an owner can rewrite the list whatever it
    // says now.
    if (!trusted(security.value.owner)) {
        return "it belongs to the account " + Account(security.value.owner) +
               ", not to the administrators, SYSTEM or this account";
    }
    if (security.value.unlisted) return "it has no access list, so every account may change it";
    // Entries that just let an account read raise no doubt: 0x00120089 shares no bit with
    // kChangingRights, while 0x0002, writing data, does.
    for (const platform::AccessEntry& entry : security.value.allowed) {
        if (!trusted(entry.account) && entry.account != kOwnerRights &&
            (entry.rights & kChangingRights) != 0) {
            return "the account " + Account(entry.account) + " may change it";
        }
    }
    return std::string();
}

// Undoes a run in a fixed order: its processes, the file, the record, the folder. A null saved
// means the file was not touched, and a record of 0 that there is none to remove. problem is set
// when c:\csb.log is not known to be back, and the steps after it are then left undone; recordLeft
// and folderLeft tell of leftovers that do not spoil the result.
Undone UndoRun(platform::CheckWindows& windows, const std::string& folder, bool folderIsRuns,
               const SavedFile* saved, std::uint32_t record) {
    Undone undone;
    // Processes are ended only for a folder that has been recognised as a run's, since the name
    // comes from a file and could be that of any folder.
    if (!folder.empty() && folderIsRuns) {
        // What still runs of the run goes first: a launcher that runs on would write its marker
        // after the file was put back.
        undone.processes = EndRunProcesses(windows, folder);
        const Ended& ended = undone.processes;
        if (!ended.done()) {
            undone.problem =
                ended.error != 0
                    ? "the process list cannot be read (" + ErrorText(windows, ended.error) +
                          "), so whether the run's launcher still runs is not known"
                    : "a process of its run still runs after it was ended";
            // Leaves with the file and the record untouched, so that the next start can try the
            // whole undoing again.
            return undone;
        }
    }
    if (saved != nullptr) {
        undone.problem = PutBack(windows, kMarkerPath, *saved);
        if (!undone.problem.empty()) return undone;
    }
    // Reached only once the file is back. If removing fails, the result still stands, and the cost
    // is that the next start puts the same state back again.
    if (record != 0) {
        if (const platform::WinError removed = windows.RemoveHeldFile(record)) {
            undone.recordLeft = "its record " + std::string(kJournalPath) +
                                " cannot be removed (" + ErrorText(windows, removed) +
                                "): delete it by hand, or the next start puts c:\\csb.log back "
                                "as it was once more";
        }
    }
    // The folder goes last: if launchcheck is killed before this, the file is already as it was.
    if (folder.empty()) return undone;
    if (!folderIsRuns) {
        undone.folderLeft = "it is not a folder launchcheck makes for a run, and is left as it is";
    } else if (const platform::WinError removed = RemoveRunFolder(windows, folder)) {
        undone.folderLeft = "it could not be removed (" + ErrorText(windows, removed) + "): remove it by hand";
    }
    return undone;
}

// Leaves every path out either with nothing held by it, with the record released for a later
// start, or with its removal tried by UndoRun.
Recovery RecoverKilledRun(platform::CheckWindows& windows) {
    Recovery recovery;
    const platform::HeldFile held = windows.HoldExistingFile(kJournalPath);
    if (held.error == platform::kErrorFileNotFound || held.error == platform::kErrorPathNotFound) {
        return recovery;
    }
    // The running self-test keeps the record open, so being refused by a sharing violation is the
    // sign of life. No line is set, as what to say depends on the command.
    if (held.error == platform::kErrorSharingViolation) {
        recovery.found = Recovery::Found::liveRun;
        return recovery;
    }
    // There is a record but its contents are unknown, so nothing is undone and a person is asked
    // to look.
    if (held.error != 0) {
        recovery.found = Recovery::Found::notUndone;
        recovery.line = std::string("launchcheck: the record of an earlier self-test, ") +
                        kJournalPath + ", cannot be read (" + ErrorText(windows, held.error) +
                        "), so c:\\csb.log may not be as that self-test found it: look at both, "
                        "then remove the record";
        return recovery;
    }

    JournalRecord record;
    std::string doubt = RecordDoubt(windows, held);
    const RecordRead read = ParseRecord(held.bytes, record);
    // A doubt about the owner or the rights is told first, as the contents matter little when
    // another account could have written them.
    if (doubt.empty() && read == RecordRead::foreign) doubt = "it is no record launchcheck writes";
    if (!doubt.empty()) {
        // Lets go of the file without removing it: a file that is not launchcheck's is left for a
        // person to judge.
        windows.ReleaseHeld(held.id);
        recovery.found = Recovery::Found::foreign;
        recovery.line = std::string("launchcheck: ") + kJournalPath +
                        " was not made by launchcheck (" + doubt +
                        "), so nothing it names is ended, removed or written: find out who put it "
                        "there, then delete it (del " + kJournalPath + ")";
        return recovery;
    }
    const bool whole = read == RecordRead::whole;
    const platform::Answer<std::string> temp = windows.TempFolder();
    // If the temporary folder cannot be read, no folder counts as a run's. Then no process is
    // ended and no folder removed, but c:\csb.log is still put back from a whole record.
    const bool folderIsRuns = temp.ok() && IsRunFolder(record.folder, temp.value);
    const Undone undone =
        UndoRun(windows, record.folder, folderIsRuns, whole ? &record.saved : nullptr, held.id);
    if (!undone.problem.empty()) {
        // Released and not removed, so that the next start can take hold of it and try again.
        windows.ReleaseHeld(held.id);
        recovery.found = Recovery::Found::notUndone;
        recovery.line = "launchcheck: a self-test begun at " + record.started +
                        " was ended before it finished, and c:\\csb.log could not be put back "
                        "as it was: " + undone.problem + "; its record " + kJournalPath +
                        " stays, and the next start of launchcheck tries again";
        return recovery;
    }
    std::string what;
    if (whole) {
        what = "a self-test begun at " + record.started + " was ended before it finished; " +
               (record.saved.existed
                    ? "c:\\csb.log is put back as it was (" +
                          std::to_string(record.saved.bytes.size()) +
                          " bytes, with its times and attributes)"
                    : std::string("c:\\csb.log is removed again, as there was none"));
    } else {
        what = "a self-test was ended while it wrote its record, before it touched c:\\csb.log";
    }
    recovery.found = Recovery::Found::undone;
    std::string folder;
    // A record cut before its folder line names no folder, and then the message says nothing of
    // one.
    if (!record.folder.empty()) {
        folder = undone.folderLeft.empty()
                     ? ", its folder removed"
                     : ", and its folder " + record.folder + " stays: " + undone.folderLeft +
                           (temp.ok() ? std::string()
                                      : " (the temporary folder cannot be read: " +
                                            ErrorText(windows, temp.error) + ")");
    }
    // Puts together one line from what was done: the file, the processes (ended here, ended by
    // themselves, or none), the folder, and a record that could not be removed.
    recovery.line = "launchcheck: " + what +
                    (undone.processes.count != 0 ? ", " + std::to_string(undone.processes.count) +
                                                       " of its processes ended"
                     : undone.processes.ranOn ? std::string(", what ran on of its run ended by itself")
                                    : std::string(", nothing of its run ran on")) +
                    folder + (undone.recordLeft.empty() ? "" : "; " + undone.recordLeft);
    return recovery;
}

}  // namespace check
