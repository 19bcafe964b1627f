#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/owned.h"
#include "launch/procwatch/snapshot.h"

namespace {

constexpr std::uint32_t kOpenAccess = platform::kProcessQueryInformation | platform::kProcessVmRead;
constexpr std::uint32_t kNameBufferSize = 260;
constexpr char kUnknownName[] = "unknown";
// Room for 1024 identifiers at first; the buffer doubles while Windows fills it, so that every
// process is seen however many run. The ceiling only guards against a call that always fills.
constexpr std::size_t kFirstIdCount = 1024;
constexpr std::size_t kMaxIdCount = 1024 * 1024;

struct PsapiFunctions {
    platform::FunctionAddress enumProcessModules = 0;
    platform::FunctionAddress getModuleBaseName = 0;
    platform::FunctionAddress enumProcesses = 0;
};

// The library is loaded from the system directory only: by its bare name, the program's own
// directory is searched first and a library planted there would run inside the launcher.
// It stays loaded for the rest of the run.
platform::ModuleHandle LoadPsapi(platform::WindowsApi& windows) {
    char directory[platform::kMaxPath] = {};
    const std::uint32_t length = windows.GetSystemDirectoryA(directory, sizeof directory);
    if (length == 0 || length >= sizeof directory) return 0;
    const std::string path = std::string(directory, length) + "\\PSAPI.DLL";
    return windows.LoadLibraryA(path.c_str());
}

bool LookUpPsapi(platform::WindowsApi& windows, PsapiFunctions& functions) {
    const platform::ModuleHandle psapi = LoadPsapi(windows);
    if (psapi == 0) return false;
    functions.enumProcessModules = windows.GetProcAddress(psapi, "EnumProcessModules");
    if (functions.enumProcessModules == 0) return false;
    functions.getModuleBaseName = windows.GetProcAddress(psapi, "GetModuleBaseNameA");
    if (functions.getModuleBaseName == 0) return false;
    functions.enumProcesses = windows.GetProcAddress(psapi, "EnumProcesses");
    return functions.enumProcesses != 0;
}

bool EnumerateAllProcesses(platform::WindowsApi& windows, platform::FunctionAddress enumProcesses,
                           std::vector<std::uint32_t>& ids) {
    for (std::size_t count = kFirstIdCount;; count *= 2) {
        ids.assign(count, 0);
        const auto bytes = static_cast<std::uint32_t>(count * sizeof(std::uint32_t));
        std::uint32_t returned = 0;
        if (!windows.EnumProcesses(enumProcesses, ids.data(), bytes, returned)) return false;
        // A full buffer may have cut the list short; only a partly filled one is complete.
        if (returned < bytes || count >= kMaxIdCount) {
            ids.resize(std::min<std::size_t>(returned, bytes) / sizeof(std::uint32_t));
            return true;
        }
    }
}

}  // namespace

void SnapshotByPsapi(platform::WindowsApi& windows, ProcessList& list) {
    PsapiFunctions functions;
    if (!LookUpPsapi(windows, functions)) return;

    std::vector<std::uint32_t> ids;
    if (!EnumerateAllProcesses(windows, functions.enumProcesses, ids)) return;

    ClearProcessList(list);
    for (const std::uint32_t pid : ids) {
        platform::OwnedHandle process(windows, windows.OpenProcess(kOpenAccess, false, pid));
        if (!process.IsValid()) continue;
        platform::ModuleHandle executable = 0;
        std::uint32_t needed = 0;
        if (!windows.EnumProcessModules(functions.enumProcessModules, process.Get(), &executable,
                                        sizeof executable, needed)) {
            continue;
        }
        // Reset for every process: a name that cannot be read must not borrow the previous one.
        char name[kNameBufferSize] = {};
        std::memcpy(name, kUnknownName, sizeof kUnknownName);
        windows.GetModuleBaseNameA(functions.getModuleBaseName, process.Get(), executable, name,
                                   sizeof name);
        auto entry = std::make_unique<ProcessEntry>();
        entry->name.assign(name, strnlen(name, sizeof name));
        entry->pid = pid;
        list.push_back(std::move(entry));
    }
}
