#pragma once

#include <string>
#include <vector>

#include "platform/check_windows.h"

// c:\csb.log, the packager's file that the self-test borrows: what it was, putting it back as it
// was, and what about it would keep the launcher from writing its marker.
namespace check {

inline constexpr char kMarkerPath[] = "c:\\csb.log";

// The largest c:\csb.log the self-test borrows (a log, not a disk image): a larger one it leaves
// alone, and a record that holds more is none of its own.
inline constexpr std::uint64_t kMostSavedBytes = 16u * 1024 * 1024;

// The attributes put back and compared: the ones a person or a detection rule sets and reads on
// a plain file.
inline constexpr std::uint32_t kKeptAttributes =
    platform::kAttributeReadOnly | platform::kAttributeHidden | platform::kAttributeSystem |
    platform::kAttributeArchive;

// Whether a file is one the launcher would write its marker into, and the self-test may write
// back: no folder, no link or junction, one name.
bool PlainFile(const platform::FileState& state);
// Why a file is not plain: "it is a folder", "it is a link or junction", "it has 2 names (hard
// links)".
std::string NotPlainReason(const platform::FileState& state);

// A file as it was, or that there was none: what putting it back restores.
struct SavedFile {
    bool existed = false;
    std::uint32_t attributes = 0;
    platform::FileTime created = 0, accessed = 0, written = 0;
    std::string bytes;
};

// Reads a file to be put back later: its times and attributes before its bytes, since reading
// them changes its last-access time. The error tells why it could not be read whole.
platform::Answer<SavedFile> SaveFile(platform::CheckWindows& windows, const std::string& path);

// Puts the file back as saved (its bytes, times and attributes, or no file), on the disk when it
// returns, and reads it back through the same handle: empty when it is as saved, otherwise what
// differs. It writes nothing through a link, into a folder or into a file of more than one name.
std::string PutBack(platform::CheckWindows& windows, const std::string& path,
                    const SavedFile& saved);

// What about c:\csb.log as it is now would keep the launcher from writing its marker, one line per
// cause: what is wrong with it, what the launcher would do, and what to do. Empty when nothing
// would.
std::vector<std::string> MarkerFileCauses(platform::CheckWindows& windows);

}  // namespace check
