/*
 * Writes and reads the record of c:\csb.log as it was before a self-test, and undoes a self-test
 * that was killed. RecoverKilledRun takes hold of the journal, parses it, ends what still runs,
 * puts the file back, and only then removes the journal and the run's folder. A failure to put
 * back returns before that removal, so the record remains for another try. FormatRecord and
 * ParseRecord share the title, the field names and the end line, and must change together.
 */
#include "check/journal.h"

#include <functional>

#include "check/run_folder.h"
#include "check/text.h"
#include "check/windows_text.h"

namespace check {
namespace {

// The record's first line says what it is, to a person who finds the file, too.
const char kTitle[] =
    "launchcheck journal: c:\\csb.log as it was before a self-test; launchcheck puts it back when "
    "it next starts";
// Follows the saved bytes, so that a record whose writing stopped early can be told from a whole
// one.
const char kEnd[] = "end of record";
const char kLineEnd[] = "\r\n";

// "name: value" lines, up to the empty line that ends them; false when the text ends first.
bool ReadFields(const std::string& text, std::size_t& at,
                const std::function<void(const std::string&, const std::string&)>& field) {
    for (;;) {
        const std::size_t end = text.find(kLineEnd, at);
        if (end == std::string::npos) return false;
        const std::string line = text.substr(at, end - at);
        // Steps over the two characters of kLineEnd; after the empty line, at is the position of
        // the first saved byte.
        at = end + 2;
        if (line.empty()) return true;
        // Splits at the first colon followed by a space, so the name "c:\csb.log" stays whole: its
        // own colon is followed by a backslash.
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos) field(line.substr(0, colon), line.substr(colon + 2));
    }
}

std::string Field(const char* name, const std::string& value) {
    return std::string(name) + ": " + value + kLineEnd;
}

std::string Number(std::uint64_t value) { return std::to_string(value); }

}  // namespace

// The byte count comes before the bytes, so the saved content may hold anything, even line ends or
// the end line itself.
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

RecordRead ParseRecord(const std::string& text, JournalRecord& record) {
    // Starts from an empty record, then fills it field by field: one that turns out to be cut may
    // still give the folder, which RecoverKilledRun uses.
    record = JournalRecord{};
    const std::string title = std::string(kTitle) + kLineEnd;
    if (text.compare(0, title.size(), title) != 0) return RecordRead::cut;
    std::size_t at = title.size();
    bool numbersRead = true;
    // Stays empty when its line is missing, which the check below refuses.
    std::string there;
    std::uint64_t attributes = 0, size = 0;
    const bool fieldsEnded = ReadFields(text, at, [&](const std::string& name,
                                                      const std::string& value) {
        if (name == "started") record.started = value;
        if (name == "folder") record.folder = value;
        if (name == "c:\\csb.log") there = value;
        if (name == "attributes") numbersRead = numbersRead && ReadWhole(value, attributes);
        if (name == "created") numbersRead = numbersRead && ReadWhole(value, record.saved.created);
        if (name == "accessed") numbersRead = numbersRead && ReadWhole(value, record.saved.accessed);
        if (name == "written") numbersRead = numbersRead && ReadWhole(value, record.saved.written);
        if (name == "bytes") numbersRead = numbersRead && ReadWhole(value, size);
    });
    const std::string tail = std::string(kLineEnd) + kEnd + kLineEnd;
    // The length test must come before the subtraction, which is unsigned and would wrap. With at
    // 300 and a tail of 17, a text of 417 characters must have announced exactly 100 bytes. The
    // limit on attributes keeps the later cast to 32 bits from losing anything.
    if (!fieldsEnded || !numbersRead || (there != "there" && there != "none") ||
        attributes > 0xFFFFFFFFu || text.size() < at + tail.size() ||
        size != text.size() - at - tail.size()) {
        return RecordRead::cut;
    }
    const std::size_t bytes = text.size() - at - tail.size();
    // The length can match by itself, so the end line is compared too, before any saved content is
    // handed out.
    if (text.compare(at + bytes, tail.size(), tail) != 0) return RecordRead::cut;
    record.saved.existed = there == "there";
    record.saved.attributes = static_cast<std::uint32_t>(attributes);
    record.saved.bytes = text.substr(at, bytes);
    return RecordRead::whole;
}

Recovery RecoverKilledRun(platform::CheckWindows& windows) {
    Recovery recovery;
    const platform::HeldFile held = windows.HoldExistingFile(kJournalPath);
    // No journal means nothing to undo: the recovery goes back with its defaults.
    if (held.error == platform::kErrorFileNotFound || held.error == platform::kErrorPathNotFound) {
        return recovery;
    }
    // Another launchcheck still has its journal open, so its run is alive: its processes, folder
    // and marker must be left alone.
    if (held.error == platform::kErrorSharingViolation) {
        recovery.found = Recovery::Found::liveRun;
        return recovery;
    }
    if (held.error != 0) {
        recovery.found = Recovery::Found::notUndone;
        recovery.line = std::string("launchcheck: the record of an earlier self-test, ") +
                        kJournalPath + ", cannot be read (" + ErrorText(held.error) +
                        "), so c:\\csb.log may not be as that self-test found it: look at both, "
                        "then remove the record";
        return recovery;
    }

    JournalRecord record;
    // A cut record is no failure here: the processes and the folder are still seen to, as far as
    // the folder was read.
    const bool whole = ParseRecord(held.bytes, record) == RecordRead::whole;
    // What still runs of the run goes first: a launcher that runs on would write its marker after
    // the file was put back.
    const int ended = record.folder.empty() ? 0 : EndRunProcesses(windows, record.folder);
    std::string what;
    if (whole) {
        // An empty answer means success. Otherwise the return below leaves both the journal and
        // the run's folder in place.
        const std::string problem = PutBack(windows, kMarkerPath, record.saved);
        if (!problem.empty()) {
            recovery.found = Recovery::Found::notUndone;
            recovery.line = "launchcheck: a self-test begun at " + record.started +
                            " was ended before it finished, and c:\\csb.log could not be put "
                            "back as it was: " + problem + "; its record " + kJournalPath +
                            " stays, and the next start of launchcheck tries again";
            return recovery;
        }
        what = "a self-test begun at " + record.started + " was ended before it finished; " +
               (record.saved.existed
                    ? "c:\\csb.log is put back as it was (" +
                          std::to_string(record.saved.bytes.size()) +
                          " bytes, with its times and attributes)"
                    : std::string("c:\\csb.log is removed again, as there was none"));
    } else {
        // Nothing is put back here: the record is written before c:\csb.log is touched, so the
        // file is still as it was.
        what = "a self-test was ended while it wrote its record, before it touched c:\\csb.log";
    }
    // Only now may the record go: if this program were ended earlier, the next start would find
    // the record and repeat the work.
    windows.RemoveHeldFile(held.id);
    recovery.found = Recovery::Found::undone;
    std::string folder;
    if (!record.folder.empty()) {
        // The record is gone by this point, so a folder that cannot be removed is not tried again;
        // the line asks the user to do it, and the result is still undone.
        const platform::WinError removed = RemoveRunFolder(windows, record.folder);
        folder = removed == 0 ? ", its folder removed"
                              : ", and its folder " + record.folder + " could not be removed (" +
                                    ErrorText(removed) + "): remove it by hand";
    }
    recovery.line = "launchcheck: " + what + (ended == 0 ? std::string(", nothing of its run ran on")
                                                         : ", " + std::to_string(ended) +
                                                               " of its processes ended") +
                    folder;
    return recovery;
}

}  // namespace check
