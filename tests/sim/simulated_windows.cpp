/*
 * Answers the Windows calls of a program under test from a simulated machine, so that a test can
 * script the outcome and read back what was asked. The machine supplies the processes, files and
 * opens, and the libraries, handles and last error are kept in this object. A library function is
 * reached in steps: LoadLibraryA gives a module handle, GetProcAddress an address, and the call
 * through it is checked against both. Processes, files and snapshots are opened into one handle
 * table, which later calls search by kind. Failing calls go through Fail, which sets what
 * GetLastError returns, and simulated time moves forward here in Sleep.
 */
#include "sim/simulated_windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "sim/windows_numbers.h"

using namespace win;

namespace {

// WinExec tells success by a value above 31, so 33 counts as started and 2 as a failure.
constexpr std::uint32_t kExecSucceeded = 33;
constexpr std::uint32_t kExecFileNotFound = 2;
// The process id is added to this base, so each process has a module handle of its own: id 100
// gives 0x400064. GetModuleBaseNameA can then refuse a module that belongs to another process.
constexpr platform::ModuleHandle kImageBase = 0x400000;

// Process rights: Vista's lesser query right, which also lets IsWow64Process ask, and the one
// to wait for the process. Windows before Vista refuse the lesser right.
constexpr std::uint32_t kProcessQueryLimitedInformation = 0x1000;
constexpr std::uint32_t kModelledProcessRights = platform::kProcessQueryInformation |
                                                 platform::kProcessVmRead |
                                                 kProcessQueryLimitedInformation | kSynchronize;

// File rights the simulation models, and the sharing and flags.
constexpr std::uint32_t kModelledFileRights =
    platform::kGenericRead | platform::kGenericWrite | kGenericExecute | kGenericAll |
    kFileReadData | kFileWriteData | kFileAppendData | kFileReadEa | kFileWriteEa | kFileExecute |
    platform::kFileReadAttributes | kFileWriteAttributes | kDelete | kReadControl | kSynchronize;
constexpr std::uint32_t kModelledSharing =
    platform::kFileShareRead | platform::kFileShareWrite | kShareDelete;
// CreateFileA passes any bit outside its three masks to Unmodelled, so a mask should grow only
// together with the behaviour for the new bit.
constexpr std::uint32_t kModelledFileFlags =
    platform::kFileAttributeNormal | platform::kFileFlagOpenReparsePoint;

// The longest text is 0xFFFFFFFF, ten characters and the closing zero, which fits the buffer.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Cuts the name to fit and closes it with a zero: a buffer of 5 takes "note" from "notepad". The
// size must be at least 1, because size - 1 wraps round for 0 and the copy would no longer be
// bounded.
void CopyName(const std::string& name, char* buffer, std::size_t size) {
    const std::size_t length = std::min(name.size(), size - 1);
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
}

}  // namespace

// The new machine is bound to machine_ by the other constructor first, and ownMachine_ then takes
// it over. With the other constructor ownMachine_ is left alone, so a machine passed in must
// outlive this object.
SimulatedWindows::SimulatedWindows() : SimulatedWindows(*new SimulatedMachine) {
    ownMachine_.reset(&machine_);
}

SimulatedWindows::SimulatedWindows(SimulatedMachine& machine)
    : machine_(machine),
      systemDirectory(machine.systemDirectory),
      processes(machine.processes),
      files(machine.files),
      nowMs(machine.nowMs) {
    ownPid_ = machine_.NewPid();
    AddLibrary(KernelPath(), {"IsWow64Process"});
    // back() is the kernel32 entry only because AddLibrary appends, so this line must directly
    // follow that call. Resident stands for a library that is present in the process without any
    // LoadLibraryA.
    libraries_.back().resident = true;
    AddLibrary(PsapiPath(), {"EnumProcesses", "EnumProcessModules", "GetModuleBaseNameA"});
}

// The key is the lower-case full path, the form in which LoadLibraryA looks candidates up. Adding
// a path again replaces its library: the old entry is emptied and the new one gets a new place,
// and with it a new module handle.
void SimulatedWindows::AddLibrary(const std::string& path, const std::set<std::string>& functions) {
    const std::string key = Lower(path);
    if (key.size() < 3 || key[1] != ':' || key[2] != '\\') Unmodelled("a library without its full path");
    RemoveLibrary(path);
    libraries_.push_back(Library{key, functions, 0, false});
}

// The entry is emptied and not erased, because a module handle is the entry's index plus 1 and
// erasing would shift the handles of all later libraries. An unknown path changes nothing.
void SimulatedWindows::RemoveLibrary(const std::string& path) {
    if (Library* library = LibraryAt(Lower(path))) library->path.clear();
}

void SimulatedWindows::RemoveFunction(const std::string& library, const std::string& function) {
    if (Library* found = LibraryAt(Lower(library))) found->functions.erase(function);
}

std::string SimulatedWindows::KernelPath() const { return systemDirectory + "\\kernel32.dll"; }

std::string SimulatedWindows::PsapiPath() const { return systemDirectory + "\\PSAPI.DLL"; }

// Sets this program as the parent, so a process that a test adds by hand looks like one this
// program started.
SimulatedWindows::Process& SimulatedWindows::AddProcess(const std::string& name) {
    Process& process = machine_.AddProcess(name);
    process.parentPid = ownPid_;
    return process;
}

SimulatedWindows::File& SimulatedWindows::FileAt(const std::string& path) {
    return machine_.FileAt(path);
}

bool SimulatedWindows::HasFile(const std::string& path) const { return machine_.HasFile(path); }

bool SimulatedWindows::AddHardLink(const std::string& existing, const std::string& newPath) {
    return machine_.AddHardLink(existing, newPath);
}

void SimulatedWindows::AddFolder(const std::string& path) { machine_.AddFolder(path); }

bool SimulatedWindows::FolderExists(const std::string& path) const {
    return machine_.FolderExists(path, modulePath);
}

// Counts loads that were not freed, not distinct libraries: two loads of one DLL and one
// FreeLibrary leave 1. A resident library adds nothing until LoadLibraryA is called for it.
int SimulatedWindows::loadedLibraries() const {
    int loads = 0;
    for (const auto& library : libraries_) loads += library.loads;
    return loads;
}

// Built afresh on each call, so a test may change modulePath or wow64 at any time. This program is
// not in the machine's own list, which is why LiveProcesses and FindLive add it.
SimulatedWindows::Process SimulatedWindows::OwnProcess() const {
    Process self;
    self.pid = ownPid_;
    self.name = BaseName(modulePath);
    self.path = modulePath;
    self.wow64 = wow64;
    return self;
}

// Returns copies, with this program first. A snapshot made from them therefore does not change
// when processes start or end later.
std::vector<SimulatedWindows::Process> SimulatedWindows::LiveProcesses() const {
    std::vector<Process> live{OwnProcess()};
    for (const auto& process : machine_.LiveProcesses()) live.push_back(process);
    return live;
}

// For this program's own id the pointer leads to ownProcess_, which the next such lookup
// overwrites, so it should be used at once and not kept.
const SimulatedWindows::Process* SimulatedWindows::FindLive(std::uint32_t pid) const {
    if (pid == ownPid_) {
        ownProcess_ = OwnProcess();
        return &ownProcess_;
    }
    return machine_.FindLive(pid);
}

// Relative paths are resolved against currentDirectory, so the same name can mean another file
// after SetCurrentDirectoryA.
std::string SimulatedWindows::FullKey(const std::string& path) const {
    return SimulatedMachine::FullKey(path, currentDirectory);
}

// The key must already be a lower-case full path. The pointer leads into libraries_, so it must
// not be kept across AddLibrary, which can move the entries.
SimulatedWindows::Library* SimulatedWindows::LibraryAt(const std::string& key) {
    for (auto& library : libraries_) {
        if (!library.path.empty() && library.path == key) return &library;
    }
    return nullptr;
}

// Handle 2 means libraries_[1], and 0 is no library. A library that was removed or is no longer
// loaded gives null, so an old handle stops working as soon as the last load is freed.
SimulatedWindows::Library* SimulatedWindows::FindLibrary(platform::ModuleHandle library) {
    if (library == 0 || library > libraries_.size()) return nullptr;
    Library& found = libraries_[library - 1];
    return found.path.empty() || !found.Loaded() ? nullptr : &found;
}

std::vector<std::string> SimulatedWindows::SearchOrder() const {
    // The safe search order of XP SP2 and later: the program's folder, the system folders, the
    // current folder.
    const std::string program = Lower(modulePath);
    // With the program C:\app\run.exe and the system folder C:\WINDOWS\system32, the result is
    // c:\app, c:\windows\system32, c:\windows and then the current folder.
    const std::string system = Lower(systemDirectory);
    return {ParentKey(program), system, ParentKey(system), FullKey(".")};
}

// Acts between two sleeps can carry the same time, so their order in the timeline is what tells
// which came first.
void SimulatedWindows::Record(std::string what) { timeline.push_back(Act{nowMs, std::move(what)}); }

// Values go up by 4 and are not handed out again, so a closed handle stays invalid instead of
// naming something opened later.
platform::Handle SimulatedWindows::NewHandle(OpenHandle handle) {
    const platform::Handle value = nextHandle_;
    nextHandle_ += 4;
    handles_.emplace(value, std::move(handle));
    return value;
}

// A handle of another kind gives null just like an unknown one, so a file handle passed to
// Process32Next fails as an invalid handle.
SimulatedWindows::OpenHandle* SimulatedWindows::Find(platform::Handle handle,
                                                     OpenHandle::Kind kind) {
    const auto found = handles_.find(handle);
    return found != handles_.end() && found->second.kind == kind ? &found->second : nullptr;
}

// Turns an address from GetProcAddress back into its function name, which the callers compare with
// their own. A wrong address or an unloaded library throws instead of failing with an error code:
// on Windows such a call would jump into memory that holds no such function, and no error return
// would report it.
std::string SimulatedWindows::CheckedFunction(platform::FunctionAddress function) const {
    const auto found = functions_.find(function);
    if (found == functions_.end()) throw std::logic_error("call through an unknown address");
    const platform::ModuleHandle library = found->second.first;
    if (!libraries_[library - 1].Loaded()) {
        throw std::logic_error("call to " + found->second.second + " after its library " +
                               libraries_[library - 1].path + " was unloaded");
    }
    return found->second.second;
}

// Needs launchedLifetimeMs to be set, which WinExec checks first. The image is the quoted part of
// the line, or else everything up to the first space: "C:\a b\x.exe" /s in quotes gives C:\a
// b\x.exe, and x.exe /s gives x.exe.
void SimulatedWindows::StartImageOf(const std::string& line) {
    std::string image;
    if (!line.empty() && line[0] == '"') {
        // Without a closing quote, find gives npos, and npos - 1 still reaches past the end, so
        // the rest of the line is taken.
        image = line.substr(1, line.find('"', 1) - 1);
    } else {
        image = line.substr(0, line.find(' '));
    }
    Process& process = AddProcess(BaseName(image));
    process.path = image;
    // A program launched at 1000 with a lifetime of 500 ends at 1500.
    process.endsAtMs = nowMs + *launchedLifetimeMs;
}

// Checks the handle, then that every right asked for was granted when it was opened, then that the
// process still lives, each with its own error. Null means the last error is already set, so
// callers only return their failure value.
const SimulatedWindows::Process* SimulatedWindows::ProcessWithRights(platform::Handle handle,
                                                                    std::uint32_t rights) {
    OpenHandle* opened = Find(handle, OpenHandle::process);
    if (opened == nullptr) {
        Fail(kErrorInvalidHandle);
        return nullptr;
    }
    if ((opened->access & rights) != rights) {
        Fail(kErrorAccessDenied);
        return nullptr;
    }
    const Process* process = FindLive(opened->pid);
    if (process == nullptr) Fail(kErrorPartialCopy);  // it has ended since
    return process;
}

// Each call makes a new copy and frees the one before, so a returned pointer holds only until the
// next call, but does not change when a test sets commandLine.
const char* SimulatedWindows::GetCommandLineA() {
    commandLineBuffer_.reset(new char[commandLine.size() + 1]);
    std::memcpy(commandLineBuffer_.get(), commandLine.c_str(), commandLine.size() + 1);
    return commandLineBuffer_.get();
}

// The last entry of errorModes is the mode in force, so the list is both the record and the state.
// Before the first call the mode is 0.
std::uint32_t SimulatedWindows::SetErrorMode(std::uint32_t mode) {
    const std::uint32_t previous = errorModes.empty() ? 0 : errorModes.back();
    errorModes.push_back(mode);
    return previous;
}

// The path fits only with room for its closing zero: 10 characters need a size of 11. Otherwise
// the return value equals size, which is how a caller sees that the path was cut.
std::uint32_t SimulatedWindows::GetModuleFileNameA(char* buffer, std::uint32_t size) {
    if (modulePath.size() < size) {
        CopyName(modulePath, buffer, size);
        return static_cast<std::uint32_t>(modulePath.size());
    }
    // This is how Windows XP cuts a path: the buffer is filled to its last byte with no closing
    // zero, and the last error stays as it was. A caller must then not read the buffer as a
    // string.
    if (moduleNameUnterminated) {
        std::memcpy(buffer, modulePath.data(), size);
    } else {
        CopyName(modulePath, buffer, size);
        Fail(kErrorInsufficientBuffer);
    }
    return size;
}

// A path that names a file is tested first so that it gets its own error. On any failure the old
// folder stays. A change reaches further than file paths: the library search ends in the current
// folder, and each launch notes it.
bool SimulatedWindows::SetCurrentDirectoryA(const char* path) {
    const std::string key = FullKey(path);
    if (HasFile(key)) return Fail(kErrorDirectoryName);
    if (!FolderExists(key)) return Fail(kErrorFileNotFound);
    if (currentDirectoryRefused) return Fail(kErrorAccessDenied);
    currentDirectory = path;
    return true;
}

bool SimulatedWindows::GetVersionExA(platform::VersionRecord& record) {
    // The one way the query fails: a record whose size field Windows does not know.
    if (versionQueryFails) return Fail(kErrorInsufficientBuffer);
    // The same version decides in OpenProcess whether the lesser query right is known, so what the
    // program reads here agrees with how its opens turn out.
    record = version;
    return true;
}

// The name is noted as given, before it is known whether the load works. A name with a folder has
// just one candidate, while a bare name is tried against the loaded libraries and then along the
// search order, and the first match wins.
platform::ModuleHandle SimulatedWindows::LoadLibraryA(const char* name) {
    librariesLoaded.push_back(name);
    std::string file = name;
    // A name without an extension is a DLL's; a trailing dot says it has none.
    if (BaseName(file).find('.') == std::string::npos) file += ".dll";
    // "psapi" has become "psapi.dll" by now, while "psapi." loses its dot here and is looked for
    // as plain "psapi".
    if (!file.empty() && file.back() == '.') file.pop_back();

    std::vector<std::string> candidates;
    if (file.find_first_of("\\/") != std::string::npos) {
        candidates.push_back(FullKey(file));
    } else {
        // A library of that name already loaded is taken first, wherever it lies.
        for (const auto& library : libraries_) {
            if (!library.path.empty() && library.Loaded() && BaseName(library.path) == Lower(file)) {
                candidates.push_back(library.path);
            }
        }
        for (const std::string& folder : SearchOrder()) candidates.push_back(folder + "\\" + Lower(file));
    }
    for (const std::string& candidate : candidates) {
        if (Library* library = LibraryAt(candidate)) {
            ++library->loads;
            libraryFilesLoaded.push_back(library->path);
            // The index plus 1 leaves 0 free to mean failure, and FindLibrary undoes it. Loading a
            // library again raises its count and gives the same handle.
            return static_cast<platform::ModuleHandle>(library - libraries_.data()) + 1;
        }
    }
    Fail(kErrorModNotFound);
    return 0;
}

platform::FunctionAddress SimulatedWindows::GetProcAddress(platform::ModuleHandle library,
                                                           const char* name) {
    functionsLookedUp.push_back(name);
    const Library* found = FindLibrary(library);
    if (found == nullptr) {
        Fail(kErrorModNotFound);
        return 0;
    }
    if (found->functions.count(name) == 0) {
        Fail(kErrorProcNotFound);
        return 0;
    }
    // The low 16 bits run from 1 to 0xFFFF, so an address is not 0 and does not spill into the
    // library's part: library 2 has addresses from 0x20001 to 0x2FFFF.
    const platform::FunctionAddress address =
        (library << 16) + std::hash<std::string>{}(name) % 0xFFFF + 1;
    functions_[address] = {library, name};
    return address;
}

// A resident library can be found with a load count of 0, so the second test keeps the count from
// going below zero. Addresses looked up earlier stay in functions_, which lets CheckedFunction
// notice a call after the unload.
bool SimulatedWindows::FreeLibrary(platform::ModuleHandle library) {
    Library* found = FindLibrary(library);
    if (found == nullptr || found->loads == 0) return Fail(kErrorModNotFound);
    --found->loads;
    return true;
}

std::uint32_t SimulatedWindows::GetSystemDirectoryA(char* buffer, std::uint32_t size) {
    if (systemDirectoryFails) {
        Fail(kErrorNotEnoughMemory);
        return 0;
    }
    const auto length = static_cast<std::uint32_t>(systemDirectory.size());
    // Too small a buffer is left untouched and the size needed is returned, closing zero included.
    // For the 19 characters of C:\WINDOWS\system32, a size of 19 returns 20 and a size of 20
    // returns 19, so a result below size means success.
    if (length >= size) return length + 1;
    CopyName(systemDirectory, buffer, size);
    return length;
}

// As on Windows, this pseudo handle has the value of the invalid handle. It is not in the handle
// table, and IsWow64Process is the one call here that accepts it.
platform::Handle SimulatedWindows::GetCurrentProcess() { return platform::kInvalidHandle; }

bool SimulatedWindows::IsWow64Process(platform::FunctionAddress function,
                                      platform::Handle processHandle, int& result) {
    if (CheckedFunction(function) != "IsWow64Process") throw std::logic_error("wrong function");
    if (processHandle == GetCurrentProcess()) {
        result = wow64 ? 1 : 0;
        return true;
    }
    // Either query right will do.
    const OpenHandle* opened = Find(processHandle, OpenHandle::process);
    // Picks the right to test by what the handle has. Without the lesser one the full query right
    // is demanded, so a handle with neither, or no valid handle, gets its error from
    // ProcessWithRights.
    const bool limited =
        opened != nullptr && (opened->access & kProcessQueryLimitedInformation) != 0;
    const Process* process = ProcessWithRights(
        processHandle, limited ? kProcessQueryLimitedInformation : platform::kProcessQueryInformation);
    if (process == nullptr) return false;
    result = process->wow64 ? 1 : 0;
    return true;
}

// The launch is noted before its outcome is decided, so failed starts are in launches too. Leaving
// launchedLifetimeMs unset is how a test makes the start fail.
std::uint32_t SimulatedWindows::WinExec(const char* line, std::uint32_t show) {
    Record(std::string("WinExec ") + line);
    launches.push_back(Launch{line, show, nowMs, currentDirectory});
    if (!launchedLifetimeMs) {
        Fail(kErrorFileNotFound);
        return kExecFileNotFound;
    }
    StartImageOf(line);
    return kExecSucceeded;
}

// The act carries the time at which the sleep began, while onSleep runs after the clock has moved:
// a Sleep of 500 at 1000 is recorded at 1000, and onSleep sees 1500. The limit is checked before
// onSleep, so an endless polling loop with real waits ends in a message.
void SimulatedWindows::Sleep(std::uint32_t milliseconds) {
    Record("Sleep " + std::to_string(milliseconds));
    sleeps.push_back(milliseconds);
    nowMs += milliseconds;
    if (nowMs > kClockLimitMs) {
        throw std::runtime_error("the simulated clock passed two hours: a wait that never ends");
    }
    if (onSleep) onSleep(*this);
}

// Returns at once and lets no time pass, so a box does not hold up the test.
int SimulatedWindows::MessageBoxA(const char* text, const char* caption) {
    Record(std::string("MessageBoxA ") + caption + ": " + text);
    messageBoxes.push_back(MessageBox{text, caption, nowMs});
    return 1;  // IDOK
}

bool SimulatedWindows::EnumProcesses(platform::FunctionAddress function, std::uint32_t* ids,
                                     std::uint32_t bytes, std::uint32_t& bytesReturned) {
    if (CheckedFunction(function) != "EnumProcesses") throw std::logic_error("wrong function");
    Record("EnumProcesses");
    if (failEnumProcesses) return Fail(kErrorNotEnoughMemory);
    const std::vector<Process> live = LiveProcesses();
    // Only whole ids that fit are written, and bytesReturned counts just those. With 5 live
    // processes and 16 bytes, 4 ids come back and bytesReturned is 16, so a full buffer is the
    // only hint that there may be more.
    const std::size_t count = std::min<std::size_t>(live.size(), bytes / sizeof(std::uint32_t));
    for (std::size_t index = 0; index < count; ++index) ids[index] = live[index].pid;
    bytesReturned = static_cast<std::uint32_t>(count * sizeof(std::uint32_t));
    return true;
}

// Opens are noted before they are decided, so refused ones are listed as well. Failure gives the
// null handle here, unlike CreateFileA, which gives the invalid handle.
platform::Handle SimulatedWindows::OpenProcess(std::uint32_t access, bool inherit,
                                               std::uint32_t pid) {
    if ((access & ~kModelledProcessRights) != 0 || access == 0) {
        Unmodelled("the process rights " + Hex(access));
    }
    processOpens.push_back(ProcessOpen{pid, access, inherit});
    // Comes before the lookup of the process, so an older Windows refuses this right even for an
    // id that does not exist.
    if ((access & kProcessQueryLimitedInformation) != 0 && version.major < 6) {
        Fail(kErrorAccessDenied);
        return platform::kNullHandle;
    }
    const Process* process = FindLive(pid);
    if (process == nullptr) {
        Fail(kErrorInvalidParameter);
        return platform::kNullHandle;
    }
    if (!process->canOpen) {
        Fail(kErrorAccessDenied);
        return platform::kNullHandle;
    }
    OpenHandle handle;
    handle.kind = OpenHandle::process;
    handle.pid = pid;
    handle.access = access;
    return NewHandle(std::move(handle));
}

bool SimulatedWindows::EnumProcessModules(platform::FunctionAddress function,
                                          platform::Handle processHandle,
                                          platform::ModuleHandle* modules, std::uint32_t bytes,
                                          std::uint32_t& bytesNeeded) {
    if (CheckedFunction(function) != "EnumProcessModules") throw std::logic_error("wrong function");
    const Process* process = ProcessWithRights(
        processHandle, platform::kProcessQueryInformation | platform::kProcessVmRead);
    if (process == nullptr) return false;
    if (!process->modulesListed) return Fail(kErrorPartialCopy);
    // Only the main module is modelled. A buffer too small for one handle is left unwritten and
    // the call still succeeds, so the caller has to compare bytesNeeded with its size.
    if (bytes >= sizeof(platform::ModuleHandle)) modules[0] = kImageBase + process->pid;
    bytesNeeded = sizeof(platform::ModuleHandle);
    return true;
}

std::uint32_t SimulatedWindows::GetModuleBaseNameA(platform::FunctionAddress function,
                                                   platform::Handle processHandle,
                                                   platform::ModuleHandle module, char* name,
                                                   std::uint32_t size) {
    if (CheckedFunction(function) != "GetModuleBaseNameA") throw std::logic_error("wrong function");
    const Process* process = ProcessWithRights(
        processHandle, platform::kProcessQueryInformation | platform::kProcessVmRead);
    if (process == nullptr) return 0;
    if (!process->nameReadable) {
        Fail(kErrorPartialCopy);
        return 0;
    }
    // Accepts only the handle that EnumProcessModules gives for this same process. A size of 0
    // must be turned away here because CopyName cannot take it.
    if (module != kImageBase + process->pid || size == 0) {
        Fail(kErrorInvalidParameter);
        return 0;
    }
    CopyName(process->name, name, size);
    // Returns the characters copied, without the closing zero: "notepad.exe" in a buffer of 8
    // becomes "notepad" and returns 7.
    return static_cast<std::uint32_t>(std::min<std::size_t>(process->name.size(), size - 1));
}

bool SimulatedWindows::CloseHandle(platform::Handle handle) {
    const auto found = handles_.find(handle);
    if (found == handles_.end()) return Fail(kErrorInvalidHandle);
    // A file must also be closed on the machine, which keeps its own record of the open. The
    // handle is erased whatever the machine answers, so a second close fails as invalid.
    const bool closed = found->second.kind != OpenHandle::file || machine_.Close(found->second.open);
    handles_.erase(found);
    return closed ? true : Fail(kErrorInvalidHandle);
}

platform::Handle SimulatedWindows::CreateToolhelp32Snapshot(std::uint32_t flags, std::uint32_t) {
    if ((flags & ~(platform::kSnapProcess | platform::kSnapThread)) != 0) {
        Unmodelled("the snapshot kinds " + Hex(flags));
    }
    Record("CreateToolhelp32Snapshot");
    snapshotFlags.push_back(flags);
    if (failToolhelpSnapshot) {
        Fail(kErrorAccessDenied);
        return platform::kInvalidHandle;
    }
    OpenHandle handle;
    handle.kind = OpenHandle::snapshot;
    // A snapshot holds processes only when asked for them.
    if ((flags & platform::kSnapProcess) != 0) handle.snapshotTable = LiveProcesses();
    return NewHandle(std::move(handle));
}

bool SimulatedWindows::Process32First(platform::Handle snapshot,
                                      platform::ToolhelpProcessRecord& record) {
    OpenHandle* handle = Find(snapshot, OpenHandle::snapshot);
    if (handle == nullptr) return Fail(kErrorInvalidHandle);
    if (failProcess32First) return Fail(kErrorNoMoreFiles);
    // Rewinds the snapshot, so the same one can be walked again from its start.
    handle->next = 0;
    return Process32Next(snapshot, record);
}

bool SimulatedWindows::Process32Next(platform::Handle snapshot,
                                     platform::ToolhelpProcessRecord& record) {
    OpenHandle* handle = Find(snapshot, OpenHandle::snapshot);
    if (handle == nullptr) return Fail(kErrorInvalidHandle);
    // This error is the normal end of the list, not a fault in the walk.
    if (handle->next >= handle->snapshotTable.size()) return Fail(kErrorNoMoreFiles);
    const Process& process = handle->snapshotTable[handle->next++];
    record.pid = process.pid;
    // Only the id and the name are filled in, and a name longer than the field is cut.
    CopyName(process.name, record.exeFile, sizeof record.exeFile);
    return true;
}

platform::Handle SimulatedWindows::CreateFileA(const char* path, std::uint32_t access,
                                               std::uint32_t share, std::uint32_t disposition,
                                               std::uint32_t flagsAndAttributes) {
    if ((access & ~kModelledFileRights) != 0) Unmodelled("the file rights " + Hex(access));
    if ((share & ~kModelledSharing) != 0) Unmodelled("the sharing " + Hex(share));
    if ((flagsAndAttributes & ~kModelledFileFlags) != 0) {
        Unmodelled("the flags and attributes " + Hex(flagsAndAttributes));
    }
    Record(std::string("CreateFileA ") + path);
    // Opens that the machine goes on to refuse are listed here too.
    fileOpens.push_back(FileOpen{path, access, share, disposition, flagsAndAttributes});
    SimulatedMachine::OpenRequest request;
    request.access = access;
    request.share = share;
    request.disposition = disposition;
    request.openLinkItself = (flagsAndAttributes & platform::kFileFlagOpenReparsePoint) != 0;
    const SimulatedMachine::Opened opened = machine_.Open(FullKey(path), request, modulePath);
    if (opened.error != 0) {
        Fail(opened.error);
        return platform::kInvalidHandle;
    }
    OpenHandle handle;
    handle.kind = OpenHandle::file;
    handle.open = opened.id;
    // Keeps the rights the machine reports for the open, not the access asked for, because later
    // calls test single rights such as kFileReadAttributes, which a generic right only implies.
    handle.access = machine_.RightsOf(opened.id);
    // Success leaves an error code too: whether an existing file was opened.
    const bool tellsExisting =
        disposition == platform::kCreateAlways || disposition == platform::kOpenAlways;
    // Any other success stores 0, so an earlier error does not linger: opening an existing file
    // with kOpenAlways leaves kErrorAlreadyExists, but a plain open of it leaves 0.
    lastError_ = opened.existed && tellsExisting ? kErrorAlreadyExists : 0;
    return NewHandle(std::move(handle));
}

bool SimulatedWindows::GetFileInformationByHandle(platform::Handle fileHandle,
                                                  platform::FileInformation& information) {
    OpenHandle* handle = Find(fileHandle, OpenHandle::file);
    if (handle == nullptr) return Fail(kErrorInvalidHandle);
    const std::string key = machine_.KeyOf(handle->open);
    const File& file = files[key];
    if (file.failInformation || (handle->access & platform::kFileReadAttributes) == 0) {
        return Fail(kErrorAccessDenied);
    }
    // Windows reports a file without any attribute as normal, not as 0. The hard link count
    // further down belongs to the file, so it is the same through each of its names.
    information.attributes = file.attributes == 0 ? platform::kFileAttributeNormal : file.attributes;
    if (!file.linkTarget.empty()) information.attributes |= platform::kFileAttributeReparsePoint;
    information.links = static_cast<std::uint32_t>(machine_.LinksOf(key));
    return true;
}

bool SimulatedWindows::WriteFile(platform::Handle fileHandle, const void* data, std::uint32_t size,
                                 std::uint32_t& written) {
    // Cleared before any check, so a refused write does not leave an old count behind.
    written = 0;
    OpenHandle* handle = Find(fileHandle, OpenHandle::file);
    if (handle == nullptr) return Fail(kErrorInvalidHandle);
    if (!SimulatedMachine::WritesData(handle->access)) return Fail(kErrorAccessDenied);
    // Comes after the checks of handle and rights: writes refused by them are missing from the
    // timeline, while those that fail on the machine are in it.
    Record("WriteFile " + std::to_string(size) + " bytes");
    const std::uint32_t error = machine_.WriteAt(handle->open, handle->position, data, size, written);
    return error == 0 ? true : Fail(error);
}

std::uint32_t SimulatedWindows::GetLastError() { return lastError_; }

void SimulatedWindows::OutputDebugStringA(const char* text) { debugOutput.emplace_back(text); }

// Returns false so that a bool method can return it directly; methods that give a handle or a
// count call it and then return their own failure value. Most successful calls leave the last
// error as it was, so it tells something only right after a failure.
bool SimulatedWindows::Fail(std::uint32_t error) {
    lastError_ = error;
    return false;
}

// Only code page 932 has lead bytes here. The gap from 0xA0 to 0xDF is left out because half-width
// katakana there are single bytes.
bool SimulatedWindows::IsDBCSLeadByte(std::uint8_t byte) {
    if (codePage != CodePage::Japanese932) return false;
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Takes one character at a time: length 1 is a single-byte character and length 2 a double-byte
// one. Two ASCII letters passed together stay as they are.
void SimulatedWindows::CharUpperBuffA(char* character, std::uint32_t length) {
    auto* bytes = reinterpret_cast<unsigned char*>(character);
    if (length == 1) {
        unsigned char& c = bytes[0];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<unsigned char>(c - 0x20);
        } else if (codePage == CodePage::Western1252) {
            // Code page 1252's own small letters beyond ASCII: à to þ but ÷, and š, œ, ž, ÿ,
            // whose capitals lie in 0x80 to 0x9F.
            if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
                // 0xE0 becomes 0xC0. 0xF7 is kept out because it is the division sign, and 0x20
                // less would make it the multiplication sign.
                c = static_cast<unsigned char>(c - 0x20);
            } else if (c == 0x9A || c == 0x9C || c == 0x9E) {
                // 0x9A becomes 0x8A; these three capitals lie 0x10 lower, not 0x20.
                c = static_cast<unsigned char>(c - 0x10);
            } else if (c == 0xFF) {
                c = 0x9F;
            }
        }
        return;
    }
    // Full-width Latin small letters of code page 932 map to the full-width capitals.
    if (length == 2 && bytes[0] == 0x82 && bytes[1] >= 0x81 && bytes[1] <= 0x9A) {
        // The first byte stays 0x82, and 0x81 to 0x9A become 0x60 to 0x79, the full-width A to Z.
        bytes[1] = static_cast<unsigned char>(bytes[1] - 0x21);
    }
}
