/*
 * Keeps an in-memory Windows: a millisecond clock, a process table, and files held in maps keyed
 * by lower-case path. A path is made absolute by FullKey, then led by FileKey over junctions and
 * hard links to the one entry in files that holds the data. Open checks that entry against
 * Windows' rules and records the granted rights and sharing in opens_; WriteAt, RightsOf, KeyOf
 * and Close work from the id it gave. RemoveFile consults opens_ and the process table too, so an
 * open handle or a running program can block it. Open, WriteAt and the removals report Windows
 * error numbers, 0 for success.
 */
#include "sim/sim_machine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "sim/windows_numbers.h"

using namespace win;

namespace {

// Expects a key without a trailing backslash: "c:" is a root, "c:\" is not. FullKey, AddFolder and
// FolderExists bring paths to that form first.
bool IsDriveRoot(const std::string& key) { return key.size() == 2 && key[1] == ':'; }

bool Deletes(std::uint32_t rights) { return (rights & kDelete) != 0; }

// Windows' sharing check between two opens of one file, on their mapped rights: each must let
// the other do what it may do with the file's data or name. An open for its attributes alone
// takes no part.
bool SharingClashes(std::uint32_t rights, std::uint32_t share, std::uint32_t otherRights,
                    std::uint32_t otherShare) {
    const auto takesPart = [](std::uint32_t r) {
        return SimulatedMachine::ReadsData(r) || SimulatedMachine::WritesData(r) || Deletes(r);
    };
    if (!takesPart(rights) || !takesPart(otherRights)) return false;
    const auto refuses = [](std::uint32_t r, std::uint32_t s) {
        return (SimulatedMachine::ReadsData(r) && (s & kShareRead) == 0) ||
               (SimulatedMachine::WritesData(r) && (s & kShareWrite) == 0) ||
               (Deletes(r) && (s & kShareDelete) == 0);
    };
    // Both directions count, whichever open came first. A reader that shares only reading clashes
    // with a later writer even if the writer shares everything, because the writer's rights are
    // refused by the reader's share mode.
    return refuses(rights, otherShare) || refuses(otherRights, share);
}

}  // namespace

void Unmodelled(const std::string& what) {
    throw std::invalid_argument("the simulated Windows does not model " + what);
}

// The other rights checks here test file-specific bits only, so generic bits must pass through
// this first. A raw kGenericWrite would look to WritesData like no write access at all.
std::uint32_t SimulatedMachine::FileRights(std::uint32_t access) {
    std::uint32_t rights =
        access & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll);
    // The generic bits add up rather than exclude each other, so read and write asked together
    // give the union of both sets.
    if ((access & kGenericRead) != 0) rights |= kFileGenericRead;
    if ((access & kGenericWrite) != 0) rights |= kFileGenericWrite;
    if ((access & kGenericExecute) != 0) rights |= kFileGenericExecute;
    if ((access & kGenericAll) != 0) rights |= kFileAllAccess;
    return rights;
}

// Execute access counts as reading, so opening a file to run it needs the other opens to share
// reading.
bool SimulatedMachine::ReadsData(std::uint32_t rights) {
    return (rights & (kFileReadData | kFileExecute)) != 0;
}

bool SimulatedMachine::WritesData(std::uint32_t rights) {
    return (rights & (kFileWriteData | kFileAppendData)) != 0;
}

// Identifiers go up in fours, as Windows' do: 1000, 1004, 1008. None is handed out twice, and 0
// stays free to mean no process.
std::uint32_t SimulatedMachine::NewPid() {
    const std::uint32_t pid = nextPid_;
    nextPid_ += 4;
    return pid;
}

// The reference points into the processes vector, so it holds only until the next process is
// added. Keep the pid, not the reference, across anything that may start a program.
SimulatedMachine::Process& SimulatedMachine::AddProcess(const std::string& name) {
    Process process;
    process.pid = NewPid();
    process.name = name;
    process.startedAtMs = nowMs;
    processes.push_back(process);
    return processes.back();
}

// The end time itself is already past the end: a process with endsAtMs 500 is live at 499 and gone
// at 500. That is why EndProcess can store nowMs and have the process gone at once.
bool SimulatedMachine::IsLive(const Process& process) const {
    return !process.endsAtMs || *process.endsAtMs > nowMs;
}

std::vector<SimulatedMachine::Process> SimulatedMachine::LiveProcesses() const {
    std::vector<Process> live;
    for (const auto& process : processes) {
        if (IsLive(process)) live.push_back(process);
    }
    return live;
}

const SimulatedMachine::Process* SimulatedMachine::FindLive(std::uint32_t pid) const {
    // The index is only a cache over the public processes vector, which callers may change
    // directly. A hit is therefore believed only if its position is still in range and still holds
    // this pid; otherwise the whole index is built anew.
    auto found = pidIndex_.find(pid);
    if (found == pidIndex_.end() || found->second >= processes.size() ||
        processes[found->second].pid != pid) {
        pidIndex_.clear();
        for (std::size_t index = 0; index < processes.size(); ++index) {
            // When two entries share a pid the later one overwrites the earlier, which agrees with
            // FindProcess searching from the back.
            pidIndex_[processes[index].pid] = index;
        }
        found = pidIndex_.find(pid);
        if (found == pidIndex_.end()) return nullptr;
    }
    const Process& process = processes[found->second];
    // The index covers ended processes as well, so liveness is judged against the clock on each
    // call and never cached.
    return IsLive(process) ? &process : nullptr;
}

// Finds ended processes too, unlike FindLive. The debugging code needs that to reach heldAfterEnd
// on a program that is already gone.
SimulatedMachine::Process* SimulatedMachine::FindProcess(std::uint32_t pid) {
    for (auto it = processes.rbegin(); it != processes.rend(); ++it) {
        if (it->pid == pid) return &*it;
    }
    return nullptr;
}

void SimulatedMachine::EndProcess(std::uint32_t pid) {
    Process* process = FindProcess(pid);
    // A process that has already ended keeps its first end time. One due to end later is cut short
    // to now.
    if (process != nullptr && IsLive(*process)) process->endsAtMs = nowMs;
}

// Joins the path to the current folder, then splits it at backslashes and rebuilds it. With
// current folder C:\WINDOWS\system32, "..\a.txt" becomes "c:\windows\a.txt". The current folder
// must not be empty when the path is relative, since its last character is read.
std::string SimulatedMachine::FullKey(const std::string& path, const std::string& currentDirectory) {
    std::string given = Lower(path);
    std::replace(given.begin(), given.end(), '/', '\\');
    const std::string current = Lower(currentDirectory);
    std::string full;
    if (given.size() >= 2 && given[1] == ':') {
        // "c:a.txt" depends on a current folder per drive, which Windows keeps and this machine
        // does not, so it is refused rather than guessed.
        if (given.size() == 2 || given[2] != '\\') Unmodelled("a path relative to a drive: " + path);
        full = given;
    } else if (given.compare(0, 2, "\\\\") == 0) {
        full = given;
    } else if (!given.empty() && given[0] == '\\') {
        full = current.substr(0, 2) + given;
    } else {
        full = current + (current.back() == '\\' ? "" : "\\") + given;
    }
    // "." and ".." are resolved; the drive or the share is never left.
    const bool share = full.compare(0, 2, "\\\\") == 0;
    // Empty parts are dropped while splitting, so doubled and trailing backslashes vanish and
    // "C:\" comes out as "c:".
    std::vector<std::string> parts;
    std::size_t at = share ? 2 : 0;
    while (at <= full.size()) {
        const std::size_t end = std::min(full.find('\\', at), full.size());
        const std::string part = full.substr(at, end - at);
        if (part == "..") {
            // The first part (the drive), or the first two of a share (server and share name),
            // cannot be popped: "c:\..\..\a" gives "c:\a".
            if (parts.size() > (share ? 2u : 1u)) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string key = share ? "\\\\" : "";
    for (std::size_t index = 0; index < parts.size(); ++index) {
        key += (index == 0 ? "" : "\\") + parts[index];
    }
    return key;
}

// Resolves folders on the way first and the hard link last. Only paths strictly below a junction
// are redirected; the junction's own key comes back as it is, so that it can be opened or removed
// as a link.
std::string SimulatedMachine::FileKey(const std::string& key) const {
    // A path through a junction leads into the folder the junction names.
    for (const auto& file : files) {
        const std::string& junction = file.first;
        if ((file.second.attributes & kDirectory) == 0 || file.second.linkTarget.empty() ||
            key.size() <= junction.size() + 1 || key.compare(0, junction.size(), junction) != 0 ||
            key[junction.size()] != '\\') {
            continue;
        }
        std::string target = FullKey(file.second.linkTarget, "C:\\");
        if (!target.empty() && target.back() == '\\') target.pop_back();
        // With a junction c:\j to D:\data, "c:\j\a.txt" becomes "d:\data\a.txt". The result is
        // resolved again, because it may pass through another junction or be a hard link itself.
        return FileKey(target + key.substr(junction.size()));
    }
    const auto link = hardLinks_.find(key);
    // One lookup is enough: AddHardLink stores a resolved key and RemoveFile repoints the links it
    // affects, so a hard link's value is a key of files and not another link.
    return link == hardLinks_.end() ? key : link->second;
}

SimulatedMachine::File& SimulatedMachine::FileAt(const std::string& path) {
    // The path is only lower-cased here, not made full, so it must already be absolute and use
    // backslashes.
    const std::string key = FileKey(Lower(path));
    const auto found = files.find(key);
    if (found != files.end()) return found->second;
    File& file = files[key];
    file.created = file.accessed = file.written = SystemTime();
    return file;
}

bool SimulatedMachine::HasFile(const std::string& path) const {
    return files.count(FileKey(Lower(path))) != 0;
}

bool SimulatedMachine::AddHardLink(const std::string& existing, const std::string& newPath) {
    // Storing the resolved key means that a link made from another link leads straight to the
    // file, not to the first link.
    const std::string target = FileKey(Lower(existing));
    const std::string name = Lower(newPath);
    if (files.count(target) == 0 || HasFile(name) || FolderExists(name)) return false;
    hardLinks_[name] = target;
    return true;
}

int SimulatedMachine::LinksOf(const std::string& fileKey) const {
    // The count starts at 1 for the name under which the file stands in files. It needs a key from
    // FileKey; a further name passed as it stands would find no links.
    int links = 1;
    for (const auto& link : hardLinks_) links += link.second == fileKey ? 1 : 0;
    return links;
}

void SimulatedMachine::AddFolder(const std::string& path) {
    std::string key = Lower(path);
    while (key.size() > 2 && key.back() == '\\') key.pop_back();
    folders_.insert(key);
}

// A folder that was never given to AddFolder exists only through what lies inside it, and is gone
// once the last of that is removed. A test that needs an empty folder must add it.
bool SimulatedMachine::FolderExists(const std::string& path, const std::string& alsoHolding) const {
    std::string wanted = Lower(path);
    while (wanted.size() > 2 && wanted.back() == '\\') wanted.pop_back();
    // Any drive letter counts as present, so files can be placed on a drive without setting it up.
    if (IsDriveRoot(wanted)) return true;
    // A folder exists when it was made, or when something lies inside it.
    const auto holds = [&](const std::string& inside) {
        // The character after the prefix must be a backslash; without that test "c:\games\a.txt"
        // would make a folder "c:\game" appear.
        return inside.size() > wanted.size() && inside.compare(0, wanted.size(), wanted) == 0 &&
               inside[wanted.size()] == '\\';
    };
    if (folders_.count(wanted) != 0 || (!alsoHolding.empty() && holds(Lower(alsoHolding))) ||
        holds(Lower(systemDirectory) + "\\")) {
        return true;
    }
    for (const auto& folder : folders_) {
        if (holds(folder)) return true;
    }
    for (const auto& file : files) {
        if (holds(file.first)) return true;
    }
    for (const auto& link : hardLinks_) {
        if (holds(link.first)) return true;
    }
    return false;
}

// Takes a full lower-case key, as FullKey makes it. The checks run from what the name is, through
// the file's own state, to who has it open, and nothing is changed until all of them have passed.
std::uint32_t SimulatedMachine::RemoveFile(const std::string& name) {
    if (FolderExists(name)) return kErrorAccessDenied;
    const std::string key = FileKey(name);
    const auto file = files.find(key);
    if (file == files.end()) {
        return FolderExists(ParentKey(name)) ? kErrorFileNotFound : kErrorPathNotFound;
    }
    // A junction is a folder to DeleteFile.
    if ((file->second.attributes & kDirectory) != 0) return kErrorAccessDenied;
    if ((file->second.attributes & kReadOnly) != 0 || ImageInUse(key)) return kErrorAccessDenied;
    // The outside holder is kept on the File and has no entry in opens_, so it has to be asked
    // separately from the loop below.
    const bool sharesRemoving = !file->second.heldBy || (file->second.heldBy->share & kShareDelete) != 0;
    bool clash = !sharesRemoving;
    for (const auto& entry : opens_) {
        clash = clash || (entry.second.key == key && (entry.second.share & kShareDelete) == 0);
    }
    if (clash) return kErrorSharingViolation;
    // A further name is only an entry in hardLinks_, so dropping it leaves the data under its key
    // and the other names untouched.
    if (hardLinks_.erase(name) != 0) return 0;
    // The file goes with its last name; a further name, if any, keeps its data.
    for (auto link = hardLinks_.begin(); link != hardLinks_.end(); ++link) {
        if (link->second != key) continue;
        // The name being removed is the key that holds the data, so the data moves to the first
        // further name and the rest are repointed. With b and c linked to a, removing a leaves the
        // file under b, and c leads to b. The name is copied because the link's entry is erased
        // before the last use.
        const std::string kept = link->first;
        files[kept] = file->second;
        files.erase(key);
        hardLinks_.erase(link);
        for (auto& other : hardLinks_) {
            if (other.second == key) other.second = kept;
        }
        return 0;
    }
    files.erase(file);
    return 0;
}

std::vector<std::pair<std::string, std::uint32_t>> SimulatedMachine::ListFolder(
    const std::string& folderKey) const {
    std::string listed = folderKey;
    const auto link = files.find(folderKey);
    if (link != files.end() && !link->second.linkTarget.empty()) {
        listed = FullKey(link->second.linkTarget, "C:\\");
        if (!listed.empty() && listed.back() == '\\') listed.pop_back();
    }
    const std::string prefix = listed + "\\";
    // The map gives each name once and in sorted order, even when a folder is both added and
    // implied by several files.
    std::map<std::string, std::uint32_t> names;
    const auto add = [&](const std::string& key, std::uint32_t attributes, bool itself) {
        if (key.compare(0, prefix.size(), prefix) != 0) return;
        const std::string rest = key.substr(prefix.size());
        const std::size_t slash = rest.find('\\');
        if (slash == std::string::npos && itself) {
            names[rest] = attributes;
        } else if (slash != std::string::npos && names.count(rest.substr(0, slash)) == 0) {
            names[rest.substr(0, slash)] = kDirectory;
        }
    };
    for (const auto& file : files) {
        // Windows reports the normal attribute for a file that has no others, never 0.
        std::uint32_t attributes = file.second.attributes == 0 ? kNormal : file.second.attributes;
        if (!file.second.linkTarget.empty()) attributes |= kReparsePoint;
        add(file.first, attributes, true);
    }
    for (const auto& name : hardLinks_) add(name.first, kArchive, true);
    for (const auto& folder : folders_) add(folder, kDirectory, true);
    return {names.begin(), names.end()};
}

// Reaches to any depth and gives names, not files: a file with two names in the folder appears
// twice. Junctions are entries of files and so are among them.
std::vector<std::string> SimulatedMachine::FilesInside(const std::string& folderKey) const {
    std::vector<std::string> inside;
    const std::string prefix = folderKey + "\\";
    for (const auto& file : files) {
        if (file.first.compare(0, prefix.size(), prefix) == 0) inside.push_back(file.first);
    }
    for (const auto& link : hardLinks_) {
        if (link.first.compare(0, prefix.size(), prefix) == 0) inside.push_back(link.first);
    }
    return inside;
}

std::vector<std::string> SimulatedMachine::FoldersInside(const std::string& folderKey) const {
    std::vector<std::string> inside;
    const std::string prefix = folderKey + "\\";
    for (const auto& folder : folders_) {
        if (folder.compare(0, prefix.size(), prefix) == 0) inside.push_back(folder);
    }
    return inside;
}

// The link test must come first, because a junction stands in files and HasFile would take it for
// a plain file. Folders that exist only through their contents are caught by the emptiness test.
std::uint32_t SimulatedMachine::RemoveFolder(const std::string& key) {
    const auto link = files.find(key);
    if (link != files.end() && (link->second.attributes & kDirectory) != 0) {
        // A junction goes as the link itself.
        files.erase(link);
        return 0;
    }
    if (HasFile(key)) return kErrorDirectoryName;
    if (!FolderExists(key)) {
        return FolderExists(ParentKey(key)) ? kErrorFileNotFound : kErrorPathNotFound;
    }
    if (!FilesInside(key).empty() || !FoldersInside(key).empty()) return kErrorDirNotEmpty;
    folders_.erase(key);
    return 0;
}

bool SimulatedMachine::ImageInUse(const std::string& fileKey) const {
    for (const auto& process : processes) {
        if ((IsLive(process) || process.heldAfterEnd) && !process.path.empty() &&
            FileKey(Lower(process.path)) == fileKey) {
            return true;
        }
    }
    return false;
}

// The order of the checks decides which error a caller sees when several apply. They all come
// before any change to files, so a refused open neither creates nor empties anything.
SimulatedMachine::Opened SimulatedMachine::Open(const std::string& fullKey,
                                                const OpenRequest& request,
                                                const std::string& alsoHolding) {
    Opened opened;
    const std::uint32_t rights = FileRights(request.access);
    const auto fail = [&](std::uint32_t error) {
        opened.error = error;
        return opened;
    };
    // The range test relies on Windows numbering the five dispositions in a row, from kCreateNew
    // to kTruncateExisting.
    if (request.disposition < kCreateNew || request.disposition > kTruncateExisting) {
        return fail(kErrorInvalidParameter);
    }
    if (request.disposition == kTruncateExisting && (rights & kFileWriteData) == 0) {
        return fail(kErrorInvalidParameter);
    }
    std::string key = FileKey(fullKey);
    const auto link = files.find(key);
    if (link != files.end() && !link->second.linkTarget.empty() && !request.openLinkItself) {
        // The open then concerns the target alone. A link to a folder ends in access denied below,
        // and a link whose target is missing creates the target if the disposition allows it.
        key = FileKey(FullKey(link->second.linkTarget, "C:\\"));
    }
    if (FolderExists(key, alsoHolding)) return fail(kErrorAccessDenied);
    if (!FolderExists(ParentKey(key), alsoHolding)) return fail(kErrorPathNotFound);
    const auto existing = files.find(key);
    opened.existed = existing != files.end();
    if (!opened.existed) {
        if (request.disposition == kOpenExisting || request.disposition == kTruncateExisting) {
            return fail(kErrorFileNotFound);
        }
        File& file = files[key];
        file.created = file.accessed = file.written = SystemTime();
    } else {
        if (request.disposition == kCreateNew) return fail(kErrorFileExists);
        const File& file = existing->second;
        if (file.failOpen || ((file.attributes & kReadOnly) != 0 && WritesData(rights))) {
            return fail(kErrorAccessDenied);
        }
        // Windows refuses to replace a hidden or system file with one that is neither.
        if (request.disposition == kCreateAlways &&
            (file.attributes & (kHidden | kSystem)) != 0) {
            return fail(kErrorAccessDenied);
        }
        // The holder's access may contain generic bits and is mapped here; the entries in opens_
        // were mapped when they were opened.
        bool clash = file.heldBy && SharingClashes(rights, request.share,
                                                   FileRights(file.heldBy->access),
                                                   file.heldBy->share);
        for (const auto& entry : opens_) {
            const OpenFile& other = entry.second;
            clash = clash || (other.key == key &&
                              SharingClashes(rights, request.share, other.rights, other.share));
        }
        if (clash) return fail(kErrorSharingViolation);
        if (request.disposition == kCreateAlways || request.disposition == kTruncateExisting) {
            // Emptying keeps the creation time and attributes, and changes only the bytes and the
            // time of writing.
            File& emptied = files[key];
            emptied.bytes.clear();
            emptied.written = SystemTime();
        }
    }
    // Ids begin at 1, so the 0 in a failed Opened never matches an open.
    opened.id = nextOpen_++;
    opens_[opened.id] = OpenFile{key, rights, request.share};
    return opened;
}

// Moves position past what was written, so that successive calls continue where the last one
// stopped.
std::uint32_t SimulatedMachine::WriteAt(std::uint32_t id, std::size_t& position, const void* data,
                                        std::uint32_t size, std::uint32_t& written) {
    written = 0;
    const auto open = opens_.find(id);
    if (open == opens_.end()) return kErrorInvalidHandle;
    if (!WritesData(open->second.rights)) return kErrorAccessDenied;
    File& file = files[open->second.key];
    if (file.failWrite) return kErrorWriteFault;
    // A handle that may only append writes at the end, wherever its position stands.
    if ((open->second.rights & kFileWriteData) == 0) position = file.bytes.size();
    // A short write still returns 0, as WriteFile can; a caller learns of it only by comparing
    // written with size. Asked for 5 bytes, it writes 4.
    const std::uint32_t count = file.shortWrite && size > 0 ? size - 1 : size;
    // Writing past the end fills the gap with zero bytes: 2 bytes at position 10 of a 3-byte file
    // make it 12 long.
    if (file.bytes.size() < position + count) file.bytes.resize(position + count);
    if (count > 0) std::memcpy(&file.bytes[position], data, count);
    position += count;
    written = count;
    file.written = SystemTime();
    return 0;
}

std::uint32_t SimulatedMachine::RightsOf(std::uint32_t id) const {
    const auto open = opens_.find(id);
    return open == opens_.end() ? 0 : open->second.rights;
}

std::string SimulatedMachine::KeyOf(std::uint32_t id) const {
    const auto open = opens_.find(id);
    return open == opens_.end() ? std::string() : open->second.key;
}

bool SimulatedMachine::Close(std::uint32_t id) {
    const auto open = opens_.find(id);
    if (open == opens_.end()) return false;
    // The flag is read before the erase, which destroys the key it is looked up by. The open is
    // gone even when the close is reported as failed, so its sharing no longer binds others.
    const bool failing = files[open->second.key].failClose;
    opens_.erase(open);
    return !failing;
}
