#pragma once

#include <cstdint>
#include <string>

#include "platform/check_values.h"

// launchcheck's seam, its files: by full path, with what Windows guarantees of each call.
namespace platform {

// Windows' file attribute bits that launchcheck reads and puts back.
inline constexpr std::uint32_t kAttributeReadOnly = 0x0001;
inline constexpr std::uint32_t kAttributeHidden = 0x0002;
inline constexpr std::uint32_t kAttributeSystem = 0x0004;
inline constexpr std::uint32_t kAttributeDirectory = 0x0010;
inline constexpr std::uint32_t kAttributeArchive = 0x0020;
inline constexpr std::uint32_t kAttributeNormal = 0x0080;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x0400;

// What is at a path, read without following a symbolic link or junction there.
struct FileState {
    // 0 when something is there; kErrorFileNotFound or kErrorPathNotFound when nothing is;
    // otherwise why it could not be read.
    WinError error = 0;
    std::uint32_t attributes = 0;  // kAttribute... bits; kAttributeDirectory for a folder
    std::uint32_t links = 0;       // the file's names (hard links); 1 for a file with one name
    std::uint64_t size = 0;
    FileTime created = 0, accessed = 0, written = 0;

    bool exists() const { return error == 0; }
    bool folder() const { return (attributes & kAttributeDirectory) != 0; }
};

// A file this program keeps open, so that no other may change or remove it while it runs, and
// which Windows lets go of when it ends, however it ends.
struct HeldFile {
    WinError error = 0;
    std::uint32_t id = 0;  // what ReleaseHeldFile takes; 0 when none is held
    std::string bytes;     // HoldExistingFile: what it holds
};

class FileServices {
public:
    virtual ~FileServices() = default;

    // The whole file, read with read and write sharing, as a program reads a log another one
    // writes: kErrorSharingViolation when another program holds it without read sharing.
    virtual Answer<std::string> ReadFile(const std::string& path) = 0;
    // Makes the file hold these bytes: created where none is, otherwise emptied first with its
    // attributes kept (Windows refuses to replace a hidden or system file outright).
    virtual WinError WriteFile(const std::string& path, const std::string& bytes) = 0;
    // Adds the bytes at the end of the file, created where none is. When the call returns, they
    // are in the file for every program that reads it, also if this one is killed next.
    virtual WinError AppendFile(const std::string& path, const std::string& bytes) = 0;
    virtual WinError RemoveFile(const std::string& path) = 0;
    virtual FileState QueryFile(const std::string& path) = 0;
    // Sets a file's three times. Writing to a file changes its last-write time to the system
    // time of the write (to the system clock's tick, about 16 ms); these set it to any time.
    virtual WinError SetFileTimes(const std::string& path, FileTime created, FileTime accessed,
                                  FileTime written) = 0;
    virtual WinError SetFileAttributes(const std::string& path, std::uint32_t attributes) = 0;
    // Whether this program could open the file for writing, sharing nothing, as the launcher opens
    // c:\csb.log for its marker, without changing it: kErrorSharingViolation while another
    // program holds it, kErrorAccessDenied when it is read-only or not this account's to write.
    virtual WinError TryOpenToWrite(const std::string& path) = 0;

    // Creates a new file with these bytes, written through to the disk before the call returns,
    // and holds it, letting others only read it: kErrorFileExists when there is one.
    virtual HeldFile HoldNewFile(const std::string& path, const std::string& bytes) = 0;
    // Holds a file that is there, sharing nothing, and reads it: kErrorSharingViolation while
    // another program holds it.
    virtual HeldFile HoldExistingFile(const std::string& path) = 0;
    // Lets go of a held file and removes it.
    virtual WinError RemoveHeldFile(std::uint32_t id) = 0;

    virtual WinError CreateFolder(const std::string& path) = 0;
    // Removes a folder and everything in it: what of it can be removed goes, and the first
    // refusal is told (a program running from it, or one that Windows still holds after its end,
    // keeps its file there).
    virtual WinError RemoveFolder(const std::string& path) = 0;
    // The temporary folder, ending in a backslash.
    virtual std::string TempFolder() = 0;
    // A path made full against the current folder, as Windows makes it.
    virtual Answer<std::string> FullPath(const std::string& path) = 0;
    // This program's own path.
    virtual std::string ProgramPath() = 0;
    // Writes the stand-in installer that this program carries to path.
    virtual WinError WriteStandInInstaller(const std::string& path) = 0;
    // The version a program's version resource gives ("1.4.0.0"); empty, and no error, when it
    // has none.
    virtual Answer<std::string> FileVersion(const std::string& path) = 0;
};

}  // namespace platform
