#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
// which Windows lets go of when it ends, however it ends. Opened without following a link: a
// symbolic link or junction at its path is held as the link itself, which its state shows.
struct HeldFile {
    WinError error = 0;
    std::uint32_t id = 0;  // what the ...Held calls take; 0 when none is held
    std::string bytes;     // HoldExistingFile, ReadHeld: what it holds
    FileState state;       // read through the held handle: what is held, not what a path says
};

// One entry of an access list that lets an account do something to a file itself (entries that
// only deny, or only pass to what a folder will hold, are left out).
struct AccessEntry {
    std::string account;  // its SID, "S-1-5-32-544"
    std::uint32_t rights = 0;
};

// Who owns a file and who may do what to it, as the volume keeps them.
struct FileSecurity {
    // false on a volume that keeps no owners and access lists (FAT): there anyone may do anything
    // to any file, and the two fields below say nothing.
    bool kept = true;
    std::string owner;  // its SID
    // A file with no access list at all (a null one) lets every account do everything.
    bool unlisted = false;
    std::vector<AccessEntry> allowed;
};

// Something a folder holds, as its listing tells it, without following a link.
struct FolderEntry {
    std::string name;
    std::uint32_t attributes = 0;  // kAttributeReparsePoint for a link or junction

    bool folder() const { return (attributes & kAttributeDirectory) != 0; }
    bool link() const { return (attributes & kAttributeReparsePoint) != 0; }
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
    // Who owns a held file and who may write it.
    virtual Answer<FileSecurity> HeldFileSecurity(std::uint32_t id) = 0;
    // Holds a file to write it whole, sharing nothing, created empty where none is. A read-only
    // file that is plain (no link, one name) first loses that attribute; any other read-only one
    // is refused (kErrorAccessDenied), as is a folder.
    virtual HeldFile HoldToRewrite(const std::string& path) = 0;
    // Makes a held file hold these bytes and no more, on the disk when the call returns.
    virtual WinError RewriteHeld(std::uint32_t id, const std::string& bytes) = 0;
    // Reads a held file whole, and its state, through the handle.
    virtual HeldFile ReadHeld(std::uint32_t id) = 0;
    // Sets a held file's three times and its attributes (kAttributeNormal for none).
    virtual WinError SetHeldTimesAndAttributes(std::uint32_t id, FileTime created,
                                               FileTime accessed, FileTime written,
                                               std::uint32_t attributes) = 0;
    // Lets go of a held file, which stays.
    virtual WinError ReleaseHeld(std::uint32_t id) = 0;
    // Lets go of a held file and removes it.
    virtual WinError RemoveHeldFile(std::uint32_t id) = 0;

    virtual WinError CreateFolder(const std::string& path) = 0;
    // What a folder holds, "." and ".." left out.
    virtual Answer<std::vector<FolderEntry>> ListFolder(const std::string& path) = 0;
    // Removes a folder that holds nothing, or a link or junction to a folder as the link itself.
    virtual WinError RemoveEmptyFolder(const std::string& path) = 0;
    // The temporary folder of this program's account, in its long form, ending in a backslash.
    virtual Answer<std::string> TempFolder() = 0;
    // A path made full against the current folder, as Windows makes it.
    virtual Answer<std::string> FullPath(const std::string& path) = 0;
    // This program's own path.
    virtual Answer<std::string> ProgramPath() = 0;
    // Writes the stand-in installer that this program carries to path.
    virtual WinError WriteStandInInstaller(const std::string& path) = 0;
    // The version a program's version resource gives ("1.4.0.0"); empty, and no error, when it
    // has none.
    virtual Answer<std::string> FileVersion(const std::string& path) = 0;
};

}  // namespace platform
