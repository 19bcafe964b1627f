/*
 * Takes a snapshot of one file, later restores it and proves the result, and separately explains
 * what about c:\csb.log would stop a marker from being written there. SaveFile must run before the
 * file is touched; the SavedFile it yields goes to PutBack, which checks, writes and compares
 * through one held handle. Nothing is kept here between calls, so the snapshot is the caller's to
 * hold. SaveFile tells a failure as an error code, PutBack and MarkerFileCauses as text for a
 * person, where an empty string or list means nothing stands in the way.
 */
#include "check/record/marker_file.h"

#include "check/common/windows_text.h"

namespace check {
namespace {

using platform::FileState;

// The tail of a sentence: the causes below put it after "so", hence no capital and no full stop.
const char kNoMarker[] =
    "it would write no marker and still end with exit code 0, and a deployment would never see "
    "the run complete";

// Windows has one error for a missing file and another for a missing folder on the way to it; both
// mean here that there is no file. Any other error, such as access denied, leaves open whether one
// exists and must not be taken for absence.
bool Absent(platform::WinError error) {
    return error == platform::kErrorFileNotFound || error == platform::kErrorPathNotFound;
}

}  // namespace

// The reparse bit itself is tested, so other kinds of reparse point are refused along with
// symbolic links and junctions. A link count of 0 passes as 1 does.
bool PlainFile(const FileState& state) {
    return !state.folder() && (state.attributes & platform::kAttributeReparsePoint) == 0 &&
           state.links <= 1;
}

// Call it only for a state that PlainFile refused: what is neither a folder nor a reparse point is
// put down to its link count, so a plain file would be told as having 1 names.
std::string NotPlainReason(const FileState& state) {
    if (state.folder()) return "it is a folder";
    if ((state.attributes & platform::kAttributeReparsePoint) != 0) {
        return "it is a link or junction";
    }
    return "it has " + std::to_string(state.links) + " names (hard links)";
}

platform::Answer<SavedFile> SaveFile(platform::CheckWindows& windows, const std::string& path) {
    platform::Answer<SavedFile> saved;
    const FileState state = windows.QueryFile(path);
    // No file is an answer, not a failure: the default SavedFile goes back with existed false, and
    // PutBack then removes whatever stands at the path.
    if (Absent(state.error)) return saved;
    if (!state.exists()) {
        saved.error = state.error;
        return saved;
    }
    // Tested before the read, so that an oversized file is not loaded first. Exactly 16777216
    // bytes still pass.
    if (state.size > kMostSavedBytes) {
        saved.error = platform::kErrorFileTooLarge;
        return saved;
    }
    const platform::Answer<std::string> bytes = windows.ReadFile(path);
    if (!bytes.ok()) {
        saved.error = bytes.error;
        return saved;
    }
    saved.value = {true, state.attributes & kKeptAttributes, state.created, state.accessed,
                   state.written, bytes.value};
    return saved;
}

std::string PutBack(platform::CheckWindows& windows, const std::string& path,
                    const SavedFile& saved) {
    if (!saved.existed) {
        // One name goes, whatever it leads to: a link as the link itself.
        const platform::WinError removed = windows.RemoveFile(path);
        // This query decides, not the result of the removal: when the file was already gone the
        // removal may fail, yet the state wanted is reached. The removal's error only explains why
        // a file still stands there.
        const FileState state = windows.QueryFile(path);
        if (state.exists()) {
            return "it was not there before and cannot be removed (" + ErrorText(windows, removed) + ")";
        }
        if (!Absent(state.error)) {
            return "whether it is gone cannot be read (" + ErrorText(windows, state.error) + ")";
        }
        return std::string();
    }
    const platform::HeldFile held = windows.HoldToRewrite(path);
    if (held.error != 0) return "it cannot be opened to write (" + ErrorText(windows, held.error) + ")";
    // Failures after the file is held leave through here, so that the handle is released before
    // the message goes back.
    const auto problem = [&](const std::string& what) {
        windows.ReleaseHeld(held.id);
        return what;
    };
    // The state came with the handle, so the file tested is the one written to, even if the name
    // has come to lead elsewhere since.
    if (!PlainFile(held.state)) {
        return problem(NotPlainReason(held.state) + " now: nothing is written through it");
    }
    if (const platform::WinError written = windows.RewriteHeld(held.id, saved.bytes)) {
        return problem("its bytes cannot be written back (" + ErrorText(windows, written) + ")");
    }
    const platform::HeldFile readBack = windows.ReadHeld(held.id);
    if (readBack.error != 0) {
        return problem("it cannot be read back (" + ErrorText(windows, readBack.error) + ")");
    }
    // The message names sizes, but the contents are compared: one changed byte at the same size
    // fails too.
    if (readBack.bytes != saved.bytes) {
        return problem("it reads back as " + std::to_string(readBack.bytes.size()) +
                       " bytes other than the " + std::to_string(saved.bytes.size()) + " it held");
    }
    // The times after the bytes, which set the last-write time, and after reading them back,
    // which may set the last-access time; the attributes with them, read-only among them.
    const std::uint32_t attributes = saved.attributes & kKeptAttributes;
    // Windows marks a file without other attributes with a value of its own, valid only alone. A
    // saved 0 is therefore set as normal, and the mask in the comparison below drops that bit
    // again, so 0 is compared with 0.
    if (const platform::WinError set = windows.SetHeldTimesAndAttributes(
            held.id, saved.created, saved.accessed, saved.written,
            attributes == 0 ? platform::kAttributeNormal : attributes)) {
        return problem("its times and attributes cannot be put back (" + ErrorText(windows, set) + ")");
    }
    // Compared: the last-write time, which a detection rule may read, and the attributes. The
    // creation time stays as it is, as the file is never made anew, and reading back changes the
    // last-access time where Windows keeps it.
    const platform::HeldFile state = windows.ReadHeld(held.id);
    if (state.error != 0) return problem("it cannot be read back (" + ErrorText(windows, state.error) + ")");
    if (state.state.written != saved.written) return problem("its last-write time did not come back");
    if ((state.state.attributes & kKeptAttributes) != attributes) {
        return problem("its attributes did not come back");
    }
    // Not through problem(), which would release the same handle a second time.
    if (const platform::WinError released = windows.ReleaseHeld(held.id)) {
        return "it cannot be closed (" + ErrorText(windows, released) + ")";
    }
    return std::string();
}

// A folder or a reparse point ends the search with that one cause, while the later ones add up: a
// read-only file of 20 MiB with two names gives three lines, so all of them can be put right in
// one go.
std::vector<std::string> MarkerFileCauses(platform::CheckWindows& windows) {
    const std::string path = kMarkerPath;
    const FileState state = windows.QueryFile(path);
    if (Absent(state.error)) return {};
    if (!state.exists()) {
        return {path + " cannot be read (" + ErrorText(windows, state.error) + "): the self-test could not "
                "put it back afterwards; see what stands in the way and try again"};
    }
    if (state.folder()) {
        return {path + " is a folder: the launcher writes its marker only into a plain file, so " +
                kNoMarker + "; remove the folder (rd " + path + ")"};
    }
    if ((state.attributes & platform::kAttributeReparsePoint) != 0) {
        return {path + " is a reparse point (a symbolic link, a junction and the like): the "
                "launcher does not write through one, so " + kNoMarker + "; delete it (del " +
                path + ")"};
    }
    std::vector<std::string> causes;
    if (state.size > kMostSavedBytes) {
        causes.push_back(path + " holds " + std::to_string(state.size) +
                         " bytes, more than the " + std::to_string(kMostSavedBytes) +
                         " that the self-test keeps to put it back afterwards; the launcher "
                         "itself would write its marker there: move the file away for the "
                         "self-test (ren " + path + " csb.log.keep), then put it back");
    }
    if (state.links > 1) {
        causes.push_back(path + " has " + std::to_string(state.links) +
                         " names (hard links): the launcher writes no marker into a file that "
                         "another name leads to, so " + kNoMarker + "; delete this name (del " +
                         path + "): the file keeps its others");
    }
    // Returns before the trial opening, which the attribute alone would make fail and so tell the
    // same cause twice.
    if ((state.attributes & platform::kAttributeReadOnly) != 0) {
        causes.push_back(path + " is read-only: the launcher could not open it to write its "
                         "marker, so " + kNoMarker + "; clear the attribute (attrib -r " + path +
                         ")");
        return causes;
    }
    // The trial finds what size, links and attributes cannot show, such as missing rights or
    // another program's handle. A sharing violation is told apart because its remedy is to end
    // that program, not to change accounts.
    const platform::WinError open = windows.TryOpenToWrite(path);
    if (open == platform::kErrorSharingViolation) {
        causes.push_back(path + " is held open by another program (" + ErrorText(windows, open) +
                         "): the launcher could not open it to write its marker while it is, so " +
                         kNoMarker + "; end the program that holds it (a log viewer, a scan) and "
                         "try again");
    } else if (open != 0) {
        causes.push_back(path + " cannot be opened to write (" + ErrorText(windows, open) +
                         "): the launcher, run as this account, could not write its marker, so " +
                         kNoMarker + "; run launchcheck as the account the deployment uses, or "
                         "let that account write the file");
    }
    return causes;
}

}  // namespace check
