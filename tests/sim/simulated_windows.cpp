#include "sim/simulated_windows.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

constexpr std::uint32_t kExecSucceeded = 33;
constexpr std::uint32_t kExecFileNotFound = 2;
constexpr platform::ModuleHandle kImageBase = 0x400000;
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorNoMoreFiles = 18;
constexpr std::uint32_t kErrorWriteFault = 29;
constexpr std::uint32_t kErrorSharingViolation = 32;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorPartialCopy = 299;
// Vista's lesser right, which also lets IsWow64Process ask.
constexpr std::uint32_t kProcessQueryLimitedInformation = 0x1000;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    return text;
}

bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

bool ReadsData(std::uint32_t access) { return (access & platform::kGenericRead) != 0; }
bool WritesData(std::uint32_t access) { return (access & platform::kGenericWrite) != 0; }

// Windows' sharing check between two opens of one file: each must let the other do what it may
// do with the file's data. An open for its attributes alone takes no part.
bool SharingClashes(std::uint32_t access, std::uint32_t share, std::uint32_t otherAccess,
                    std::uint32_t otherShare) {
    const auto usesData = [](std::uint32_t a) { return ReadsData(a) || WritesData(a); };
    if (!usesData(access) || !usesData(otherAccess)) return false;
    return (ReadsData(access) && (otherShare & platform::kFileShareRead) == 0) ||
           (WritesData(access) && (otherShare & platform::kFileShareWrite) == 0) ||
           (ReadsData(otherAccess) && (share & platform::kFileShareRead) == 0) ||
           (WritesData(otherAccess) && (share & platform::kFileShareWrite) == 0);
}

// A directory path in the simulation's key form: lower case, without a trailing backslash.
std::string DirectoryKey(const std::string& path) {
    std::string key = Lower(path);
    while (key.size() > 1 && key.back() == '\\') key.pop_back();
    return key;
}

void CopyName(const std::string& name, char* buffer, std::size_t size) {
    const std::size_t length = std::min(name.size(), size - 1);
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
}

}  // namespace

SimulatedWindows::SimulatedWindows() {
    AddLibrary("Kernel32", {"IsWow64Process"});
    AddLibrary(PsapiPath(), {"EnumProcesses", "EnumProcessModules", "GetModuleBaseNameA"});
}

void SimulatedWindows::AddLibrary(const std::string& name, const std::set<std::string>& functions) {
    RemoveLibrary(name);
    libraries_.push_back(Library{name, functions, 0});
}

void SimulatedWindows::RemoveLibrary(const std::string& name) {
    for (auto& library : libraries_) {
        if (SameName(library.name, name)) library.name.clear();
    }
}

void SimulatedWindows::RemoveFunction(const std::string& library, const std::string& function) {
    for (auto& candidate : libraries_) {
        if (SameName(candidate.name, library)) candidate.functions.erase(function);
    }
}

std::string SimulatedWindows::PsapiPath() const { return systemDirectory + "\\PSAPI.DLL"; }

SimulatedWindows::Process& SimulatedWindows::AddProcess(const std::string& name) {
    Process process;
    process.pid = nextPid_;
    nextPid_ += 4;
    process.name = name;
    processes.push_back(process);
    return processes.back();
}

SimulatedWindows::File& SimulatedWindows::FileAt(const std::string& path) {
    return files[Lower(path)];
}

bool SimulatedWindows::HasFile(const std::string& path) const {
    return files.count(Lower(path)) != 0;
}

int SimulatedWindows::loadedLibraries() const {
    int loads = 0;
    for (const auto& library : libraries_) loads += library.loads;
    return loads;
}

std::vector<SimulatedWindows::Process> SimulatedWindows::LiveProcesses() const {
    std::vector<Process> live;
    for (const auto& process : processes) {
        if (!process.endsAtMs || *process.endsAtMs > nowMs) live.push_back(process);
    }
    return live;
}

const SimulatedWindows::Process* SimulatedWindows::FindLive(std::uint32_t pid) const {
    // The index is rebuilt whenever the script changed the table under it, so that a look-up
    // stays cheap with thousands of processes.
    auto found = pidIndex_.find(pid);
    if (found == pidIndex_.end() || found->second >= processes.size() ||
        processes[found->second].pid != pid) {
        pidIndex_.clear();
        for (std::size_t index = 0; index < processes.size(); ++index) {
            pidIndex_.emplace(processes[index].pid, index);
        }
        found = pidIndex_.find(pid);
        if (found == pidIndex_.end()) return nullptr;
    }
    const Process& process = processes[found->second];
    return !process.endsAtMs || *process.endsAtMs > nowMs ? &process : nullptr;
}

platform::Handle SimulatedWindows::NewHandle(OpenHandle handle) {
    const platform::Handle value = nextHandle_;
    nextHandle_ += 4;
    handles_.emplace(value, std::move(handle));
    return value;
}

SimulatedWindows::OpenHandle* SimulatedWindows::Find(platform::Handle handle,
                                                     OpenHandle::Kind kind) {
    const auto found = handles_.find(handle);
    return found != handles_.end() && found->second.kind == kind ? &found->second : nullptr;
}

std::string SimulatedWindows::CheckedFunction(platform::FunctionAddress function) const {
    const auto found = functionNames_.find(function);
    if (found == functionNames_.end()) throw std::logic_error("call through an unknown address");
    return found->second;
}

void SimulatedWindows::StartImageOf(const std::string& line) {
    std::string image;
    if (!line.empty() && line[0] == '"') {
        image = line.substr(1, line.find('"', 1) - 1);
    } else {
        image = line.substr(0, line.find(' '));
    }
    Process& process = AddProcess(image.substr(image.rfind('\\') + 1));
    process.endsAtMs = nowMs + *launchedLifetimeMs;
}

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

bool SimulatedWindows::DirectoryExists(const std::string& path) const {
    const std::string wanted = DirectoryKey(path);
    if (wanted.size() == 2 && wanted[1] == ':') return true;  // a drive's root
    const auto holds = [&](const std::string& inside) {
        const std::string key = Lower(inside);
        return key.size() > wanted.size() && key.compare(0, wanted.size(), wanted) == 0 &&
               key[wanted.size()] == '\\';
    };
    if (holds(modulePath) || holds(systemDirectory + "\\") ||
        DirectoryKey(systemDirectory) == wanted) {
        return true;
    }
    for (const auto& file : files) {
        if (holds(file.first)) return true;
    }
    return false;
}

const char* SimulatedWindows::GetCommandLineA() {
    commandLineBuffer_.reset(new char[commandLine.size() + 1]);
    std::memcpy(commandLineBuffer_.get(), commandLine.c_str(), commandLine.size() + 1);
    return commandLineBuffer_.get();
}

std::uint32_t SimulatedWindows::SetErrorMode(std::uint32_t mode) {
    const std::uint32_t previous = errorModes.empty() ? 0 : errorModes.back();
    errorModes.push_back(mode);
    return previous;
}

std::uint32_t SimulatedWindows::GetModuleFileNameA(char* buffer, std::uint32_t size) {
    if (modulePath.size() < size) {
        CopyName(modulePath, buffer, size);
        return static_cast<std::uint32_t>(modulePath.size());
    }
    if (moduleNameUnterminated) {
        std::memcpy(buffer, modulePath.data(), size);
    } else {
        CopyName(modulePath, buffer, size);
    }
    return size;
}

bool SimulatedWindows::SetCurrentDirectoryA(const char* path) {
    if (!DirectoryExists(path)) return Fail(kErrorFileNotFound);
    if (currentDirectoryRefused) return Fail(kErrorAccessDenied);
    currentDirectory = path;
    return true;
}

bool SimulatedWindows::GetVersionExA(platform::VersionRecord& record) {
    if (versionQueryFails) return false;
    record = version;
    return true;
}

platform::ModuleHandle SimulatedWindows::LoadLibraryA(const char* name) {
    librariesLoaded.push_back(name);
    for (std::size_t index = 0; index < libraries_.size(); ++index) {
        if (!libraries_[index].name.empty() && SameName(libraries_[index].name, name)) {
            ++libraries_[index].loads;
            return index + 1;
        }
    }
    return 0;
}

platform::FunctionAddress SimulatedWindows::GetProcAddress(platform::ModuleHandle library,
                                                           const char* name) {
    if (library == 0 || library > libraries_.size()) return 0;
    if (libraries_[library - 1].functions.count(name) == 0) return 0;
    const platform::FunctionAddress address = (library << 16) + std::hash<std::string>{}(name) % 0xFFFF + 1;
    functionNames_[address] = name;
    return address;
}

bool SimulatedWindows::FreeLibrary(platform::ModuleHandle library) {
    if (library == 0 || library > libraries_.size() || libraries_[library - 1].loads == 0) {
        return false;
    }
    --libraries_[library - 1].loads;
    return true;
}

std::uint32_t SimulatedWindows::GetSystemDirectoryA(char* buffer, std::uint32_t size) {
    if (systemDirectoryFails) return 0;
    const auto length = static_cast<std::uint32_t>(systemDirectory.size());
    if (length >= size) return length + 1;
    CopyName(systemDirectory, buffer, size);
    return length;
}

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
    const bool limited =
        opened != nullptr && (opened->access & kProcessQueryLimitedInformation) != 0;
    const Process* process = ProcessWithRights(
        processHandle, limited ? kProcessQueryLimitedInformation : platform::kProcessQueryInformation);
    if (process == nullptr) return false;
    result = process->wow64 ? 1 : 0;
    return true;
}

std::uint32_t SimulatedWindows::WinExec(const char* line, std::uint32_t show) {
    launches.push_back(Launch{line, show, nowMs, currentDirectory});
    if (!launchedLifetimeMs) return kExecFileNotFound;
    StartImageOf(line);
    return kExecSucceeded;
}

void SimulatedWindows::Sleep(std::uint32_t milliseconds) {
    sleeps.push_back(milliseconds);
    nowMs += milliseconds;
    if (onSleep) onSleep(*this);
}

int SimulatedWindows::MessageBoxA(const char* text, const char* caption) {
    messageBoxes.push_back(MessageBox{text, caption, nowMs});
    return 1;  // IDOK
}

bool SimulatedWindows::EnumProcesses(platform::FunctionAddress function, std::uint32_t* ids,
                                     std::uint32_t bytes, std::uint32_t& bytesReturned) {
    if (CheckedFunction(function) != "EnumProcesses") throw std::logic_error("wrong function");
    if (failEnumProcesses) return false;
    const std::vector<Process> live = LiveProcesses();
    const std::size_t count = std::min<std::size_t>(live.size(), bytes / sizeof(std::uint32_t));
    for (std::size_t index = 0; index < count; ++index) ids[index] = live[index].pid;
    bytesReturned = static_cast<std::uint32_t>(count * sizeof(std::uint32_t));
    return true;
}

platform::Handle SimulatedWindows::OpenProcess(std::uint32_t access, bool inherit,
                                               std::uint32_t pid) {
    processOpens.push_back(ProcessOpen{pid, access, inherit});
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
    if (module != kImageBase + process->pid || size == 0) {
        Fail(kErrorInvalidParameter);
        return 0;
    }
    CopyName(process->name, name, size);
    return static_cast<std::uint32_t>(std::min<std::size_t>(process->name.size(), size - 1));
}

bool SimulatedWindows::CloseHandle(platform::Handle handle) {
    const auto found = handles_.find(handle);
    if (found == handles_.end()) return Fail(kErrorInvalidHandle);
    const bool failing = found->second.kind == OpenHandle::file && files[found->second.fileKey].failClose;
    handles_.erase(found);
    return failing ? Fail(kErrorInvalidHandle) : true;
}

platform::Handle SimulatedWindows::CreateToolhelp32Snapshot(std::uint32_t flags, std::uint32_t) {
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
    handle->next = 0;
    return Process32Next(snapshot, record);
}

bool SimulatedWindows::Process32Next(platform::Handle snapshot,
                                     platform::ToolhelpProcessRecord& record) {
    OpenHandle* handle = Find(snapshot, OpenHandle::snapshot);
    if (handle == nullptr) return Fail(kErrorInvalidHandle);
    if (handle->next >= handle->snapshotTable.size()) return Fail(kErrorNoMoreFiles);
    const Process& process = handle->snapshotTable[handle->next++];
    record.pid = process.pid;
    CopyName(process.name, record.exeFile, sizeof record.exeFile);
    return true;
}

platform::Handle SimulatedWindows::CreateFileA(const char* path, std::uint32_t access,
                                               std::uint32_t share, std::uint32_t disposition,
                                               std::uint32_t flagsAndAttributes) {
    fileOpens.push_back(FileOpen{path, access, share, disposition, flagsAndAttributes});
    std::string key = Lower(path);
    const bool openLinkItself = (flagsAndAttributes & platform::kFileFlagOpenReparsePoint) != 0;
    const auto link = files.find(key);
    if (link != files.end() && !link->second.linkTarget.empty() && !openLinkItself) {
        key = Lower(link->second.linkTarget);
    }
    const auto existing = files.find(key);
    if (existing == files.end()) {
        if (disposition == platform::kOpenExisting) {
            Fail(kErrorFileNotFound);
            return platform::kInvalidHandle;
        }
        files[key] = File{};
    } else {
        const File& file = existing->second;
        if (file.failOpen || file.directory || (file.readOnly && WritesData(access))) {
            Fail(kErrorAccessDenied);
            return platform::kInvalidHandle;
        }
        bool clash = file.heldBy && SharingClashes(access, share, file.heldBy->access,
                                                   file.heldBy->share);
        for (const auto& entry : handles_) {
            const OpenHandle& other = entry.second;
            clash = clash || (other.kind == OpenHandle::file && other.fileKey == key &&
                              SharingClashes(access, share, other.access, other.share));
        }
        if (clash) {
            Fail(kErrorSharingViolation);
            return platform::kInvalidHandle;
        }
        if (disposition == platform::kCreateAlways) files[key].bytes.clear();
    }
    OpenHandle handle;
    handle.kind = OpenHandle::file;
    handle.fileKey = key;
    handle.share = share;
    handle.access = access;
    return NewHandle(std::move(handle));
}

bool SimulatedWindows::GetFileInformationByHandle(platform::Handle fileHandle,
                                                  platform::FileInformation& information) {
    OpenHandle* handle = Find(fileHandle, OpenHandle::file);
    if (handle == nullptr) return Fail(kErrorInvalidHandle);
    const File& file = files[handle->fileKey];
    if (file.failInformation || (handle->access & platform::kFileReadAttributes) == 0) {
        return Fail(kErrorAccessDenied);
    }
    information.attributes = platform::kFileAttributeNormal;
    if (!file.linkTarget.empty()) information.attributes |= platform::kFileAttributeReparsePoint;
    information.links = file.links;
    return true;
}

bool SimulatedWindows::WriteFile(platform::Handle fileHandle, const void* data, std::uint32_t size,
                                 std::uint32_t& written) {
    written = 0;
    OpenHandle* handle = Find(fileHandle, OpenHandle::file);
    if (handle == nullptr) return Fail(kErrorInvalidHandle);
    if (!WritesData(handle->access)) return Fail(kErrorAccessDenied);
    File& file = files[handle->fileKey];
    if (file.failWrite) return Fail(kErrorWriteFault);
    const std::uint32_t count = file.shortWrite && size > 0 ? size - 1 : size;
    if (file.bytes.size() < handle->position + count) file.bytes.resize(handle->position + count);
    std::memcpy(&file.bytes[handle->position], data, count);
    handle->position += count;
    written = count;
    return true;
}

std::uint32_t SimulatedWindows::GetLastError() { return lastError_; }

void SimulatedWindows::OutputDebugStringA(const char* text) { debugOutput.emplace_back(text); }

bool SimulatedWindows::Fail(std::uint32_t error) {
    lastError_ = error;
    return false;
}

bool SimulatedWindows::IsDBCSLeadByte(std::uint8_t byte) {
    if (codePage != CodePage::Japanese932) return false;
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

void SimulatedWindows::CharUpperBuffA(char* character, std::uint32_t length) {
    auto* bytes = reinterpret_cast<unsigned char*>(character);
    if (length == 1) {
        unsigned char& c = bytes[0];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<unsigned char>(c - 0x20);
        } else if (codePage == CodePage::Western1252 && c >= 0xE0 && c <= 0xFE && c != 0xF7) {
            c = static_cast<unsigned char>(c - 0x20);
        }
        return;
    }
    // Full-width Latin small letters of code page 932 map to the full-width capitals.
    if (length == 2 && bytes[0] == 0x82 && bytes[1] >= 0x81 && bytes[1] <= 0x9A) {
        bytes[1] = static_cast<unsigned char>(bytes[1] - 0x21);
    }
}
