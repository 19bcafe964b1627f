/*
 * Takes a full copy of a file, puts it back later and proves that it came back, and tells
 * beforehand what would keep the launcher from writing its marker. SaveFile and PutBack are a
 * pair: the SavedFile made by the first is what the second restores and compares against, and a
 * file that did not exist is a state to restore like any other. MarkerFileCauses looks at
 * c:\csb.log without changing its contents. Failures come back as values or as text, with an empty
 * result for success.
 */
#include "check/marker_file.h"

#include "check/windows_text.h"

namespace check {
namespace {

using platform::FileState;

// The attributes put back and compared: the ones a person or a detection rule sets and reads.
constexpr std::uint32_t kKeptAttributes = platform::kAttributeReadOnly |
                                          platform::kAttributeHidden |
                                          platform::kAttributeSystem | platform::kAttributeArchive;

// The middle of several sentences, joined after "so " and followed by the remedy, so it has to
// stay a clause without a capital or a full stop.
const char kNoMarker[] =
    "it would write no marker and still end with exit code 0, and a deployment would never see "
    "the run complete";

// Both errors prove that there is no file: its name or a folder on its path is missing. Any other
// error, such as a refused access, leaves open whether there is one, and must not be taken for
// absence.
bool Absent(platform::WinError error) {
    return error == platform::kErrorFileNotFound || error == platform::kErrorPathNotFound;
}

}  // namespace

// Has three outcomes: no file gives an untouched SavedFile without an error, a file that cannot be
// queried or read gives the error, and otherwise the whole state comes back. A caller has to look
// at the error first, as a failed save would otherwise look like "there was no file", and PutBack
// would remove it.
platform::Answer<SavedFile> SaveFile(platform::CheckWindows& windows, const std::string& path) {
    platform::Answer<SavedFile> saved;
    // Queried before the bytes are read, since reading may move the last-access time that is to be
    // saved.
    const FileState state = windows.QueryFile(path);
    if (Absent(state.error)) return saved;
    if (!state.exists()) {
        saved.error = state.error;
        return saved;
    }
    const platform::Answer<std::string> bytes = windows.ReadFile(path);
    if (!bytes.ok()) {
        saved.error = bytes.error;
        return saved;
    }
    // Other attribute bits are dropped here, because PutBack masks them before it compares: a file
    // with 0x2020 is saved as 0x20, the archive bit alone.
    saved.value = {true, state.attributes & kKeptAttributes, state.created, state.accessed,
                   state.written, bytes.value};
    return saved;
}

// Gives back an empty string when the file is as it was, and otherwise a clause beginning with
// "it" or "its" that the caller builds into its sentence. It stops at the first step that fails,
// so the file may then be partly restored.
std::string PutBack(platform::CheckWindows& windows, const std::string& path,
                    const SavedFile& saved) {
    if (!saved.existed) {
        const platform::WinError removed = windows.RemoveFile(path);
        const FileState state = windows.QueryFile(path);
        // What counts is whether the file is still there, not what RemoveFile answered: if the run
        // never made the file, removing it fails and the state is right all the same.
        if (state.exists()) {
            return "it was not there before and cannot be removed (" + ErrorText(removed) + ")";
        }
        return std::string();
    }
    // A read-only file could not take its bytes back; the attributes follow them.
    const FileState now = windows.QueryFile(path);
    if (now.exists() && (now.attributes & platform::kAttributeReadOnly) != 0) {
        // Takes away the read-only bit and leaves the others. The answer is not looked at, as the
        // write below fails and tells it if the bit is still set.
        windows.SetFileAttributes(path, now.attributes & ~platform::kAttributeReadOnly);
    }
    if (const platform::WinError written = windows.WriteFile(path, saved.bytes)) {
        return "its bytes cannot be written back (" + ErrorText(written) + ")";
    }
    const platform::Answer<std::string> readBack = windows.ReadFile(path);
    if (!readBack.ok()) return "it cannot be read back (" + ErrorText(readBack.error) + ")";
    // Compares the contents and not just the sizes, so the two numbers in the message can be equal
    // when the bytes differ.
    if (readBack.value != saved.bytes) {
        return "it reads back as " + std::to_string(readBack.value.size()) + " bytes other than the " +
               std::to_string(saved.bytes.size()) + " it held";
    }
    // The times after the bytes, which set the last-write time, and after reading them back,
    // which may set the last-access time; the attributes last, read-only among them.
    if (const platform::WinError timed =
            windows.SetFileTimes(path, saved.created, saved.accessed, saved.written)) {
        return "its times cannot be put back (" + ErrorText(timed) + ")";
    }
    // A file that had none of the kept attributes was saved as 0, which is set as the normal
    // attribute, the one Windows uses for "no others". 0x20 is set as 0x20.
    if (const platform::WinError set = windows.SetFileAttributes(
            path, saved.attributes == 0 ? platform::kAttributeNormal : saved.attributes)) {
        return "its attributes cannot be put back (" + ErrorText(set) + ")";
    }
    // Compared: the last-write time, which a detection rule may read, and the attributes. The
    // creation time stays as it is, as the file is never made anew, and reading back changes the
    // last-access time where Windows keeps it.
    const FileState state = windows.QueryFile(path);
    if (!state.exists()) return "it is gone after it was put back (" + ErrorText(state.error) + ")";
    if (state.written != saved.written) return "its last-write time did not come back";
    // The mask also removes the normal attribute set above, so a file saved with 0 compares as
    // equal.
    if ((state.attributes & kKeptAttributes) != saved.attributes) {
        return "its attributes did not come back";
    }
    return std::string();
}

// Gives one text for each obstacle, with its remedy, or an empty list when nothing stands in the
// way. The early cases return alone, as the later questions make no sense for them; several hard
// links can be reported together with one of the obstacles to opening.
std::vector<std::string> MarkerFileCauses(platform::CheckWindows& windows) {
    const std::string path = kMarkerPath;
    const FileState state = windows.QueryFile(path);
    if (Absent(state.error)) return {};
    if (!state.exists()) {
        return {path + " cannot be read (" + ErrorText(state.error) + "): the self-test could not "
                "put it back afterwards; see what stands in the way and try again"};
    }
    // Comes before the reparse point test, so a path that is both gets the advice for a folder,
    // rd, since del does not remove one.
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
    // An ordinary file has one name. This does not return, so that a person learns of a second
    // obstacle in the same pass.
    if (state.links > 1) {
        causes.push_back(path + " has " + std::to_string(state.links) +
                         " names (hard links): the launcher writes no marker into a file that "
                         "another name leads to, so " + kNoMarker + "; delete this name (del " +
                         path + "): the file keeps its others");
    }
    // Returns before the trial opening, which would fail for this same reason and add a second
    // cause with the wrong remedy.
    if ((state.attributes & platform::kAttributeReadOnly) != 0) {
        causes.push_back(path + " is read-only: the launcher could not open it to write its "
                         "marker, so " + kNoMarker + "; clear the attribute (attrib -r " + path +
                         ")");
        return causes;
    }
    // Tried last, as it finds what the attributes cannot show: another program's hold, or missing
    // rights. The two are told apart because their remedies differ.
    const platform::WinError open = windows.TryOpenToWrite(path);
    if (open == platform::kErrorSharingViolation) {
        causes.push_back(path + " is held open by another program (" + ErrorText(open) +
                         "): the launcher could not open it to write its marker while it is, so " +
                         kNoMarker + "; end the program that holds it (a log viewer, a scan) and "
                         "try again");
    } else if (open != 0) {
        causes.push_back(path + " cannot be opened to write (" + ErrorText(open) +
                         "): the launcher, run as this account, could not write its marker, so " +
                         kNoMarker + "; run launchcheck as the account the deployment uses, or "
                         "let that account write the file");
    }
    return causes;
}

}  // namespace check
