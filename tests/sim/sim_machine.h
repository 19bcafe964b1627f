#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// What the simulation does not model it refuses, naming it, rather than answer as Windows might
// not.
[[noreturn]] void Unmodelled(const std::string& what);

// The one machine that the simulated Windows of the launcher and of launchcheck run on: its clock,
// its process table and its files, as strict as Windows about each. A program's view of it (its
// own process, its current folder, the calls it makes) is its simulated Windows'; what they share
// is here, so that a file one of them holds is held for the other, and their times are on one
// clock.
class SimulatedMachine {
public:
    // Windows' file attribute bits.
    static constexpr std::uint32_t kReadOnly = 0x0001;
    static constexpr std::uint32_t kHidden = 0x0002;
    static constexpr std::uint32_t kSystem = 0x0004;
    static constexpr std::uint32_t kDirectory = 0x0010;
    static constexpr std::uint32_t kArchive = 0x0020;
    static constexpr std::uint32_t kNormal = 0x0080;
    static constexpr std::uint32_t kReparsePoint = 0x0400;
    // The system clock's time when the simulated clock reads 0, in file-time units (100 ns since
    // 1601): 2026-12-16 00:00:00 UTC.
    static constexpr std::uint64_t kClockStart = 134418528000000000ull;
    static constexpr std::uint64_t kFileTimePerMs = 10000;

    // An open handle of a program the simulation does not run, on a file: what it may do, and
    // what it lets others do.
    struct Holder {
        std::uint32_t access = 0;
        std::uint32_t share = 0;
    };

    // A file's data and state. Its names are the paths that lead to it: one, or more where hard
    // links were made (AddHardLink), which then share this one File.
    struct File {
        std::string bytes;
        std::uint32_t attributes = kArchive;
        std::uint64_t created = kClockStart, accessed = kClockStart, written = kClockStart;
        std::optional<Holder> heldBy;  // a program the simulation does not run has it open
        bool failOpen = false;
        bool failWrite = false;
        bool shortWrite = false;  // a write puts out one byte less than asked
        bool failClose = false;
        bool failInformation = false;  // its attributes and links cannot be read
        // A symbolic link to this path: an open follows it unless told to open the link itself.
        // With kDirectory among its attributes it is a junction to a folder, which a listing
        // of it shows the folder's files through.
        std::string linkTarget;
        // Its owner and the accounts its access list lets do something (SID, rights), as a file
        // an administrator makes in C:\ on XP has them; an owner of "" has no access list at all
        // (a null one).
        std::string owner = "S-1-5-32-544";
        std::vector<std::pair<std::string, std::uint32_t>> allowed = {
            {"S-1-5-18", 0x001F01FF}, {"S-1-5-32-544", 0x001F01FF}, {"S-1-5-32-545", 0x001200A9}};
        bool unlisted = false;
    };

    struct Process {
        std::uint32_t pid = 0;
        std::uint32_t parentPid = 0;
        std::string name;
        std::string path;           // its program's full path; empty when not known
        bool canOpen = true;        // OpenProcess succeeds
        bool modulesListed = true;  // EnumProcessModules succeeds, given the rights it needs
        bool nameReadable = true;   // GetModuleBaseNameA succeeds, given the rights it needs
        bool wow64 = false;         // a 32-bit process on 64-bit Windows
        std::uint64_t startedAtMs = 0;
        std::optional<std::uint64_t> endsAtMs;  // the process is gone from this clock time on
        std::uint64_t processorMs = 0;          // the processor time it has used
        // Windows holds an ended program that is debugged, and its file, until the debugger
        // continues the event of its end.
        bool heldAfterEnd = false;
    };

    // What an open asks for, in Windows' numbers.
    struct OpenRequest {
        std::uint32_t access = 0;
        std::uint32_t share = 0;
        std::uint32_t disposition = 0;
        bool openLinkItself = false;
    };
    struct Opened {
        std::uint32_t error = 0;
        std::uint32_t id = 0;       // the open, for WriteAt and Close
        bool existed = false;       // it opened a file that was there
    };

    // --- the clock ------------------------------------------------------------------------
    std::uint64_t nowMs = 0;
    std::uint64_t SystemTime() const { return kClockStart + nowMs * kFileTimePerMs; }

    // --- processes --------------------------------------------------------------------------
    std::vector<Process> processes;
    Process& AddProcess(const std::string& name);
    std::uint32_t NewPid();
    bool IsLive(const Process& process) const;
    std::vector<Process> LiveProcesses() const;
    // The live process of that identifier, or nullptr.
    const Process* FindLive(std::uint32_t pid) const;
    Process* FindProcess(std::uint32_t pid);
    void EndProcess(std::uint32_t pid);

    // --- files ------------------------------------------------------------------------------
    std::map<std::string, File> files;  // keyed by the path in lower case
    std::string systemDirectory = "C:\\WINDOWS\\system32";

    // A path made full as Windows makes it, against the current folder given: against its drive
    // when rooted, against it when relative; "." and ".." resolved. Lower case: the key of files,
    // folders and libraries.
    static std::string FullKey(const std::string& path, const std::string& currentDirectory);
    // The key of the file a name leads to, through hard links.
    std::string FileKey(const std::string& key) const;
    // The file at a full path, made empty when there is none; its folders then exist.
    File& FileAt(const std::string& path);
    bool HasFile(const std::string& path) const;
    // Gives an existing file a second name: both names then lead to the same data.
    bool AddHardLink(const std::string& existing, const std::string& newPath);
    int LinksOf(const std::string& fileKey) const;
    // A folder; opening it as a file is refused.
    void AddFolder(const std::string& path);
    // Whether a folder is there: made, holding something, or on the way to a program (or to
    // alsoHolding, a path the caller knows of).
    bool FolderExists(const std::string& path, const std::string& alsoHolding = "") const;
    // Removes one name of a file, as DeleteFile does: 0, or Windows' error (nothing there, a
    // folder, read-only, a running program's file, open by one that does not share removing).
    std::uint32_t RemoveFile(const std::string& key);
    // Removes a folder that holds nothing, as RemoveDirectory does: 0, or Windows' error.
    std::uint32_t RemoveFolder(const std::string& key);
    // The names directly in a folder (a link to a folder followed), with their attributes.
    std::vector<std::pair<std::string, std::uint32_t>> ListFolder(const std::string& folderKey) const;
    // The full keys of the files and folders anywhere inside a folder.
    std::vector<std::string> FilesInside(const std::string& folderKey) const;
    std::vector<std::string> FoldersInside(const std::string& folderKey) const;
    // Whether a running program's file is this one: Windows refuses to remove it.
    bool ImageInUse(const std::string& fileKey) const;

    // Opens a file by its full key as CreateFileA does (alsoHolding as FolderExists takes it):
    // fails with Windows' error where Windows refuses (folders, sharing, read-only,
    // dispositions).
    Opened Open(const std::string& key, const OpenRequest& request,
                const std::string& alsoHolding = "");
    // Writes at a position of an open file; the bytes written, or Windows' error.
    std::uint32_t WriteAt(std::uint32_t id, std::size_t& position, const void* data,
                          std::uint32_t size, std::uint32_t& written);
    // What an open may do (its rights, generic ones mapped) and the key of its file.
    std::uint32_t RightsOf(std::uint32_t id) const;
    std::string KeyOf(std::uint32_t id) const;
    // Closes an open; false when the file fails its close.
    bool Close(std::uint32_t id);
    bool IsOpen(std::uint32_t id) const { return opens_.count(id) != 0; }

    // Windows' rights as it maps the generic ones for files.
    static std::uint32_t FileRights(std::uint32_t access);
    static bool ReadsData(std::uint32_t rights);
    static bool WritesData(std::uint32_t rights);

private:
    struct OpenFile {
        std::string key;
        std::uint32_t rights = 0;
        std::uint32_t share = 0;
    };

    std::set<std::string> folders_;                 // keys
    std::map<std::string, std::string> hardLinks_;  // a further name's key -> the file's key
    std::map<std::uint32_t, OpenFile> opens_;
    std::uint32_t nextOpen_ = 1;
    std::uint32_t nextPid_ = 1000;
    mutable std::unordered_map<std::uint32_t, std::size_t> pidIndex_;
};
