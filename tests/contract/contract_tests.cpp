// The seam's contract: what the launcher's logic relies on from each Windows service. These run
// against the simulated Windows and, unchanged, against the real calls under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <string>

#include "contract/contract_world.h"
#include "launch/framework/file.h"
#include "launch/os/os_kind.h"
#include "platform/owned.h"
#include "launch/procwatch/snapshot.h"

namespace {

using framework::CFile;
using framework::CFileException;

constexpr std::uint32_t kMarkerFlags =
    CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::shareExclusive;
const std::string kTen("0123456789");
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorNoMoreFiles = 18;
constexpr long kErrorSharingViolation = 32;
constexpr std::uint32_t kShareBoth = platform::kFileShareRead | platform::kFileShareWrite;
constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorFileExists = 80;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorModNotFound = 126;
constexpr std::uint32_t kErrorProcNotFound = 127;
constexpr std::uint32_t kErrorAlreadyExists = 183;
constexpr std::uint32_t kFileWriteData = 0x0002;
constexpr std::uint32_t kCreateNew = 1;
constexpr std::uint32_t kTruncateExisting = 5;
// Vista's lesser right to query a process.
constexpr std::uint32_t kProcessQueryLimitedInformation = 0x1000;

// Where Wine differs from Windows, a case says so, as Wine's own tests do: Windows' answer is
// the one the simulation gives, and a Wine that mends the difference shows.
bool RunsOnWine(platform::WindowsApi& windows) {
    const platform::OwnedLibrary ntdll(windows, "ntdll");
    return ntdll.Get() != 0 && windows.GetProcAddress(ntdll.Get(), "wine_get_version") != 0;
}

std::string SystemDirectory(platform::WindowsApi& windows) {
    char directory[platform::kMaxPath] = {};
    const std::uint32_t length = windows.GetSystemDirectoryA(directory, sizeof directory);
    return std::string(directory, length < sizeof directory ? length : 0);
}

// The process-status library's functions, looked up as the snapshot looks them up.
struct Psapi {
    explicit Psapi(platform::WindowsApi& windows)
        : library(windows, (SystemDirectory(windows) + "\\PSAPI.DLL").c_str()),
          enumProcesses(windows.GetProcAddress(library.Get(), "EnumProcesses")),
          enumModules(windows.GetProcAddress(library.Get(), "EnumProcessModules")),
          baseName(windows.GetProcAddress(library.Get(), "GetModuleBaseNameA")) {}
    platform::OwnedLibrary library;
    platform::FunctionAddress enumProcesses;
    platform::FunctionAddress enumModules;
    platform::FunctionAddress baseName;
};

// This program's own process, opened as the process-status snapshot opens a process, with the
// library's functions.
struct OwnProcess {
    explicit OwnProcess(ContractWorld& world)
        : psapi(world.Windows()),
          process(world.Windows(), world.Windows().OpenProcess(
                                       platform::kProcessQueryInformation | platform::kProcessVmRead,
                                       false, world.OwnPid())) {}
    Psapi psapi;
    platform::OwnedHandle process;
};

const ProcessEntry* FindByName(const ProcessList& list, const std::string& name) {
    for (const auto& entry : list) {
        if (entry->name == name) return entry.get();
    }
    return nullptr;
}

using Snapshot = std::function<void(platform::WindowsApi&, ProcessList&)>;

struct Method {
    const char* name;
    Snapshot take;
};

const Method kMethods[] = {
    {"process-status", [](auto& windows, auto& list) { SnapshotByPsapi(windows, list); }},
    {"tool-help", [](auto& windows, auto& list) { SnapshotByToolhelp(windows, list); }},
};

// The child's name is long, so that a name cut anywhere on its way through a record or a buffer
// shows; with its folder it still fits a path.
const std::string kChildName = "contract-child-" + std::string(150, 'n') + ".tmp";

TEST(ProcessContract, BothMethodsListThisProgramAndAChildUnderItsImageName) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    const std::string child = world->PrepareChildImage(kChildName);
    const std::string command = "\"" + child + "\" --child-sleep";
    ASSERT_GT(windows.WinExec(command.c_str(), platform::kShowHidden), 31u);

    for (const Method& method : kMethods) {
        SCOPED_TRACE(method.name);
        ProcessList list;
        // A new process takes a moment to appear: well under a second natively, a few seconds
        // through an emulator; it lives kChildLifetimeMs.
        std::uint32_t waited = 0;
        for (; waited < kChildLifetimeMs && FindByName(list, kChildName) == nullptr;
             waited += 100) {
            windows.Sleep(100);
            method.take(windows, list);
        }
        std::printf("figure: the %s method lists a new process: %u ms (bound %u ms)\n",
                    method.name, waited, kChildLifetimeMs);
        EXPECT_NE(FindByName(list, kChildName), nullptr);
        const ProcessEntry* self = FindByName(list, world->OwnImageName());
        ASSERT_NE(self, nullptr);
        EXPECT_EQ(self->pid, world->OwnPid());
    }

    // The child's ".tmp" name would hold the installer wait of whatever runs next.
    ProcessList list;
    for (std::uint32_t waited = 0; waited <= 2 * kChildLifetimeMs; waited += 500) {
        SnapshotByToolhelp(windows, list);
        if (FindByName(list, kChildName) == nullptr) break;
        windows.Sleep(500);
    }
    EXPECT_EQ(FindByName(list, kChildName), nullptr) << "the child ends by itself";
}

// A 32-bit program on 64-bit Windows cannot read the module list of a 64-bit process, so the
// process-status method never names one, while tool-help names every process: why the 64-bit
// editions are watched by tool-help. The probe must give the answer the stage declares.
TEST(ProcessContract, UnderWow64OnlyToolhelpNamesThe64BitProcesses) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    ASSERT_EQ(IsWow64(windows), world->RunsUnderWow64()) << "the WOW64 probe";
    if (!world->RunsUnderWow64()) GTEST_SKIP() << "the stage runs no 32-bit program on 64-bit Windows";
    ProcessList byStatus;
    ProcessList byToolhelp;
    SnapshotByPsapi(windows, byStatus);
    ASSERT_TRUE(SnapshotByToolhelp(windows, byToolhelp));

    const platform::OwnedLibrary kernel(windows, "Kernel32");
    const platform::FunctionAddress isWow64Process =
        windows.GetProcAddress(kernel.Get(), "IsWow64Process");
    ASSERT_NE(isWow64Process, 0u);
    int native = 0;
    for (const auto& entry : byToolhelp) {
        const platform::OwnedHandle process(
            windows, windows.OpenProcess(platform::kProcessQueryInformation, false, entry->pid));
        int wow64 = 0;
        if (!process.IsValid() || !windows.IsWow64Process(isWow64Process, process.Get(), wow64) ||
            wow64 != 0) {
            continue;
        }
        ++native;
        EXPECT_FALSE(std::any_of(byStatus.begin(), byStatus.end(),
                                 [&](auto& listed) { return listed->pid == entry->pid; }))
            << entry->name;
    }
    EXPECT_GT(native, 0) << "the system's own processes are 64-bit";
}

// The process-status library asks the process for its modules and reads their names from its
// memory: a handle without both rights gets neither.
TEST(ProcessContract, ModuleQueriesNeedTheRightsToQueryAndToReadMemory) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    char directory[platform::kMaxPath] = {};
    const std::uint32_t length = windows.GetSystemDirectoryA(directory, sizeof directory);
    ASSERT_GT(length, 0u);
    const platform::OwnedLibrary psapi(windows,
                                       (std::string(directory, length) + "\\PSAPI.DLL").c_str());
    ASSERT_NE(psapi.Get(), 0u);
    const platform::FunctionAddress enumModules =
        windows.GetProcAddress(psapi.Get(), "EnumProcessModules");
    const platform::FunctionAddress baseName =
        windows.GetProcAddress(psapi.Get(), "GetModuleBaseNameA");
    ASSERT_NE(enumModules, 0u);
    ASSERT_NE(baseName, 0u);

    for (const std::uint32_t access :
         {platform::kProcessQueryInformation, platform::kProcessVmRead,
          platform::kProcessQueryInformation | platform::kProcessVmRead}) {
        SCOPED_TRACE(access);
        const bool enough =
            access == (platform::kProcessQueryInformation | platform::kProcessVmRead);
        const platform::OwnedHandle process(windows,
                                            windows.OpenProcess(access, false, world->OwnPid()));
        ASSERT_TRUE(process.IsValid());
        platform::ModuleHandle module = 0;
        std::uint32_t needed = 0;
        EXPECT_EQ(windows.EnumProcessModules(enumModules, process.Get(), &module, sizeof module,
                                             needed),
                  enough);
        if (!enough) {
            EXPECT_EQ(windows.GetLastError(), kErrorAccessDenied);
            continue;
        }
        char name[platform::kMaxPath] = {};
        EXPECT_GT(windows.GetModuleBaseNameA(baseName, process.Get(), module, name, sizeof name),
                  0u);
        EXPECT_EQ(std::string(name), world->OwnImageName());
    }
}

// IsWow64Process asks about the process it is handed: the pseudo-handle of this one, or a handle
// with the right to query; nothing else.
TEST(ProcessContract, TheWow64ProbeNeedsAProcessItMayQuery) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    const platform::OwnedLibrary kernel(windows, "Kernel32");
    const platform::FunctionAddress isWow64Process =
        windows.GetProcAddress(kernel.Get(), "IsWow64Process");
    ASSERT_NE(isWow64Process, 0u);
    int wow64 = 0;
    EXPECT_TRUE(windows.IsWow64Process(isWow64Process, windows.GetCurrentProcess(), wow64));
    EXPECT_FALSE(windows.IsWow64Process(isWow64Process, platform::kNullHandle, wow64));
    EXPECT_EQ(windows.GetLastError(), kErrorInvalidHandle);
}

// A snapshot lists processes only when it is asked for them.
TEST(ProcessContract, ASnapshotOfThreadsListsNoProcess) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    const platform::OwnedHandle snapshot(
        windows, windows.CreateToolhelp32Snapshot(platform::kSnapThread, 0));
    ASSERT_TRUE(snapshot.IsValid());
    platform::ToolhelpProcessRecord record;
    EXPECT_FALSE(windows.Process32First(snapshot.Get(), record));
    EXPECT_EQ(windows.GetLastError(), kErrorNoMoreFiles);
}

TEST(ProcessContract, AnIdentifierThatDoesNotExistCannotBeOpened) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    ProcessList list;
    SnapshotByToolhelp(windows, list);
    std::uint32_t unused = 0x7FFFFFF0;
    while (std::any_of(list.begin(), list.end(), [&](auto& e) { return e->pid == unused; })) {
        unused -= 4;
    }
    EXPECT_EQ(windows.OpenProcess(platform::kProcessQueryInformation | platform::kProcessVmRead,
                                  false, unused),
              platform::kNullHandle);
}

// The identifier buffer is measured in bytes: Windows fills as many whole identifiers as fit,
// and a buffer it filled may have been too small. The snapshot grows its buffer on that answer.
TEST(ProcessContract, EnumProcessesFillsWholeIdentifiersUpToTheBytesGiven) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    const Psapi psapi(windows);
    ASSERT_NE(psapi.enumProcesses, 0u);
    std::uint32_t ids[4096] = {};
    std::uint32_t returned = 0;
    ASSERT_TRUE(windows.EnumProcesses(psapi.enumProcesses, ids, sizeof ids, returned));
    ASSERT_LT(returned, sizeof ids) << "room for all";
    ASSERT_GE(returned, 3 * sizeof(std::uint32_t)) << "this program and others run";
    EXPECT_EQ(returned % sizeof(std::uint32_t), 0u);

    struct Case {
        const char* name;
        std::uint32_t bytes;
        std::uint32_t returned;
    };
    const Case cases[] = {
        {"too small for the list, exactly full", 8, 8},
        {"one byte short of two", 7, 4},
        {"one byte short of one", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t small[3] = {0, 0, 0xFEEDFACE};
        returned = 0xFFFF;
        EXPECT_TRUE(windows.EnumProcesses(psapi.enumProcesses, small, c.bytes, returned));
        EXPECT_EQ(returned, c.returned);
        EXPECT_EQ(small[2], 0xFEEDFACEu) << "nothing written past the bytes given";
    }
}

// Room for one module handle gets the executable's, and the bytes all of them need.
TEST(ProcessContract, EnumProcessModulesTellsTheRoomAllModulesNeed) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    const OwnProcess opened(*world);
    const Psapi& psapi = opened.psapi;
    const platform::OwnedHandle& process = opened.process;
    ASSERT_TRUE(process.IsValid());
    platform::ModuleHandle modules[2] = {0, 0xBAD};
    std::uint32_t neededForOne = 0;
    ASSERT_TRUE(windows.EnumProcessModules(psapi.enumModules, process.Get(), modules,
                                           sizeof modules[0], neededForOne));
    EXPECT_NE(modules[0], 0u);
    EXPECT_EQ(modules[1], platform::ModuleHandle{0xBAD}) << "nothing written past the room";
    EXPECT_GE(neededForOne, sizeof modules[0]);
    EXPECT_EQ(neededForOne % sizeof modules[0], 0u);
    std::uint32_t neededForNone = 0;
    ASSERT_TRUE(windows.EnumProcessModules(psapi.enumModules, process.Get(), modules, 0,
                                           neededForNone));
    EXPECT_EQ(neededForNone, neededForOne);
}

// A base name with room for it and its zero comes whole; a smaller buffer never gets more than
// its size, and what it gets is the start of the name. (Windows cuts it one byte shorter and ends
// it with a zero; Wine fills the buffer without one. The snapshot's buffer has room for any name.)
TEST(ProcessContract, GetModuleBaseNameFillsNoMoreThanTheBufferGiven) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    const OwnProcess opened(*world);
    const Psapi& psapi = opened.psapi;
    const platform::OwnedHandle& process = opened.process;
    ASSERT_TRUE(process.IsValid());
    platform::ModuleHandle module = 0;
    std::uint32_t needed = 0;
    ASSERT_TRUE(windows.EnumProcessModules(psapi.enumModules, process.Get(), &module,
                                           sizeof module, needed));
    const std::string own = world->OwnImageName();
    const auto length = static_cast<std::uint32_t>(own.size());
    for (const std::uint32_t size : {length + 1, length, 4u}) {
        SCOPED_TRACE(size);
        char name[platform::kMaxPath];
        std::memset(name, 'X', sizeof name);
        const std::uint32_t copied =
            windows.GetModuleBaseNameA(psapi.baseName, process.Get(), module, name, size);
        EXPECT_EQ(name[size], 'X') << "nothing written past the buffer";
        EXPECT_LE(copied, size);
        EXPECT_EQ(std::string(name, copied), own.substr(0, copied));
        if (size > length) {
            EXPECT_EQ(copied, length);
            EXPECT_EQ(std::string(name), own);
        }
    }
}

// The module path: a buffer with room for the path and its zero gets it whole; one byte less
// gets the buffer's size back and the path's start (XP and Wine leave it without a zero, later
// Windows end it with one).
TEST(PathContract, GetModuleFileNameTellsAPathThatFillsTheBuffer) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    const std::string own = world->OwnPath();
    const auto length = static_cast<std::uint32_t>(own.size());
    char path[1024];
    std::memset(path, 'X', sizeof path);
    EXPECT_EQ(windows.GetModuleFileNameA(path, length + 1), length);
    EXPECT_EQ(std::string(path), own);
    std::memset(path, 'X', sizeof path);
    EXPECT_EQ(windows.GetModuleFileNameA(path, length), length);
    EXPECT_EQ(std::string(path, length - 1), own.substr(0, length - 1));
    EXPECT_EQ(path[length], 'X');
}

// Too small a buffer is told the size it needs, the zero counted; one that fits, the length.
TEST(PathContract, GetSystemDirectoryTellsTheSizeItNeeds) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    const std::string directory = SystemDirectory(windows);
    ASSERT_FALSE(directory.empty());
    const auto length = static_cast<std::uint32_t>(directory.size());
    char buffer[platform::kMaxPath];
    EXPECT_EQ(windows.GetSystemDirectoryA(buffer, length + 1), length);
    EXPECT_EQ(std::string(buffer), directory);
    EXPECT_EQ(windows.GetSystemDirectoryA(buffer, length), length + 1);
    EXPECT_EQ(windows.GetSystemDirectoryA(buffer, 0), length + 1);
}

// Windows before Vista do not know the lesser query right and refuse it. Wine grants it whatever
// version it reports.
TEST(ProcessContract, TheLesserQueryRightIsRefusedBeforeVista) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    platform::VersionRecord version;
    ASSERT_TRUE(windows.GetVersionExA(version));
    const bool refused = version.major < 6 && !RunsOnWine(windows);
    const platform::OwnedHandle process(
        windows, windows.OpenProcess(kProcessQueryLimitedInformation, false, world->OwnPid()));
    EXPECT_EQ(process.IsValid(), !refused) << "Windows " << version.major << "." << version.minor;
    if (refused) {
        EXPECT_EQ(windows.GetLastError(), kErrorAccessDenied);
    }
}

TEST(LibraryContract, MissingLibrariesAndFunctionsAreNone) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    EXPECT_EQ(windows.LoadLibraryA("no-such-library-here.dll"), 0u);
    EXPECT_EQ(windows.GetLastError(), kErrorModNotFound);
    const platform::ModuleHandle kernel = windows.LoadLibraryA("Kernel32");
    ASSERT_NE(kernel, 0u);
    EXPECT_EQ(windows.GetProcAddress(kernel, "NoSuchFunctionHere"), 0u);
    EXPECT_EQ(windows.GetLastError(), kErrorProcNotFound);
    EXPECT_NE(windows.GetProcAddress(kernel, "IsWow64Process"), 0u);
    EXPECT_TRUE(windows.FreeLibrary(kernel));
}

// A name with a path is the file it names: rooted, on the current drive; relative, in the
// current folder. Each of these names the system's PSAPI.DLL once the system folder is current.
TEST(LibraryContract, ANameWithAPathIsResolvedAgainstTheCurrentDriveAndFolder) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    const std::string system = SystemDirectory(windows);
    ASSERT_TRUE(windows.SetCurrentDirectoryA(system.c_str()));
    const platform::OwnedLibrary full(windows, (system + "\\PSAPI.DLL").c_str());
    ASSERT_NE(full.Get(), 0u);
    for (const std::string& name : {system.substr(2) + "\\psapi.dll", std::string(".\\psapi"),
                                   "..\\" + system.substr(system.rfind('\\') + 1) +
                                       "\\PSAPI.DLL"}) {
        SCOPED_TRACE(name);
        const platform::OwnedLibrary same(windows, name.c_str());
        EXPECT_EQ(same.Get(), full.Get());
    }
    const platform::OwnedLibrary elsewhere(windows, "no-such-folder\\psapi.dll");
    EXPECT_EQ(elsewhere.Get(), 0u);
}

TEST(FileContract, CreatesAMissingFile) {
    auto world = MakeContractWorld();
    const std::string path = world->ScratchPath("created.log");
    CFile file(world->Windows(), path.c_str(), kMarkerFlags);
    file.Write(kTen.data(), 10);
    file.Close();
    EXPECT_EQ(world->ReadWholeFile(path), kTen);
}

TEST(FileContract, KeepsTheTailOfALongerFileAndNeverTruncates) {
    auto world = MakeContractWorld();
    const std::string path = world->ScratchPath("long.log");
    const std::string log(500, 'L');
    world->WriteWholeFile(path, log);
    CFile file(world->Windows(), path.c_str(), kMarkerFlags);
    file.Write(kTen.data(), 10);
    file.Close();
    EXPECT_EQ(world->ReadWholeFile(path), kTen + log.substr(10));
}

TEST(FileContract, ExclusiveOpenFailsWhileAnotherHandleHoldsTheFile) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    const std::string path = world->ScratchPath("held.log");
    world->WriteWholeFile(path, "held");
    const platform::Handle holder = windows.CreateFileA(
        path.c_str(), platform::kGenericWrite, 0, platform::kOpenAlways,
        platform::kFileAttributeNormal);
    ASSERT_NE(holder, platform::kInvalidHandle);

    try {
        CFile(windows, path.c_str(), kMarkerFlags);
        ADD_FAILURE() << "opened a file held without sharing";
    } catch (const CFileException& failure) {
        EXPECT_EQ(failure.m_cause, CFileException::openFailed);
        EXPECT_EQ(failure.m_lOsError, kErrorSharingViolation);
    }

    EXPECT_TRUE(windows.CloseHandle(holder));
    EXPECT_NO_THROW(CFile(windows, path.c_str(), kMarkerFlags));
    EXPECT_EQ(world->ReadWholeFile(path), "held");
}

// Each of two opens of one file must let the other do what it may do with the file's data; an
// open for the attributes alone takes no part. The marker shares the file with nobody.
TEST(FileContract, TwoOpensOfAFileMustEachAllowWhatTheOtherDoes) {
    struct Case {
        const char* name;
        std::uint32_t holderAccess;
        std::uint32_t holderShare;
        std::uint32_t access;
        std::uint32_t share;
        bool opens;
    };
    const std::uint32_t read = platform::kGenericRead;
    const std::uint32_t write = platform::kGenericWrite;
    const std::uint32_t attributes = platform::kFileReadAttributes;
    const Case cases[] = {
        {"writer that shares nothing", write, 0, write | attributes, 0, false},
        {"reader that shares all, marker", read, kShareBoth, write | attributes, 0, false},
        {"reader that shares reading, writer", read, platform::kFileShareRead, write, kShareBoth,
         false},
        {"reader and writer that share all", read, kShareBoth, write, kShareBoth, true},
        {"attributes only, marker", attributes, 0, write | attributes, 0, true},
        // A specific right to write data takes part like the generic one.
        {"reader that shares reading, data writer", read, platform::kFileShareRead,
         kFileWriteData, kShareBoth, false},
    };
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = world->ScratchPath(std::string(c.name) + ".log");
        world->WriteWholeFile(path, "held");
        const platform::OwnedHandle holder(
            windows, windows.CreateFileA(path.c_str(), c.holderAccess, c.holderShare,
                                         platform::kOpenExisting, platform::kFileAttributeNormal));
        ASSERT_TRUE(holder.IsValid());
        const platform::OwnedHandle second(
            windows, windows.CreateFileA(path.c_str(), c.access, c.share, platform::kOpenAlways,
                                         platform::kFileAttributeNormal));
        EXPECT_EQ(second.IsValid(), c.opens);
        if (!c.opens) {
            EXPECT_EQ(windows.GetLastError(), std::uint32_t{kErrorSharingViolation});
        }
    }
}

// A reader's handle writes nothing; the generic right to read takes in the right to read the
// file's attributes.
TEST(FileContract, AHandleWithoutTheRightToWriteWritesNothing) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    const std::string path = world->ScratchPath("read-only-handle.log");
    world->WriteWholeFile(path, "kept");
    {
        const platform::OwnedHandle file(
            windows, windows.CreateFileA(path.c_str(), platform::kGenericRead, 0,
                                         platform::kOpenExisting, platform::kFileAttributeNormal));
        ASSERT_TRUE(file.IsValid());
        platform::FileInformation information;
        EXPECT_TRUE(windows.GetFileInformationByHandle(file.Get(), information));
        EXPECT_EQ(information.links, 1u);
        std::uint32_t written = 0;
        EXPECT_FALSE(windows.WriteFile(file.Get(), kTen.data(), 10, written));
        EXPECT_EQ(windows.GetLastError(), kErrorAccessDenied);
        EXPECT_EQ(written, 0u);
    }
    EXPECT_EQ(world->ReadWholeFile(path), "kept");
}

// What each disposition does with a file that exists and one that does not, and the error code
// a success leaves: whether an existing file was opened.
TEST(FileContract, EachDispositionOpensOrCreatesAsWindowsDoes) {
    struct Case {
        const char* name;
        std::uint32_t disposition;
        bool exists;
        bool opens;
        std::uint32_t error;  // after the call
        std::string after;    // the file's bytes afterwards ("-" when there is none)
    };
    const Case cases[] = {
        {"create new, missing", kCreateNew, false, true, 0, ""},
        {"create new, existing", kCreateNew, true, false, kErrorFileExists, "kept"},
        {"create always, existing", platform::kCreateAlways, true, true, kErrorAlreadyExists, ""},
        {"open existing, missing", platform::kOpenExisting, false, false, 2, "-"},
        {"open always, existing", platform::kOpenAlways, true, true, kErrorAlreadyExists, "kept"},
        {"open always, missing", platform::kOpenAlways, false, true, 0, ""},
        {"truncate existing, existing", kTruncateExisting, true, true, 0, ""},
        {"truncate existing, missing", kTruncateExisting, false, false, 2, "-"},
        {"no disposition", 0, true, false, kErrorInvalidParameter, "kept"},
        {"an unknown one", 7, true, false, kErrorInvalidParameter, "kept"},
    };
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = world->ScratchPath("disposition-" + std::to_string(++number));
        if (c.exists) world->WriteWholeFile(path, "kept");
        {
            const platform::OwnedHandle file(
                windows, windows.CreateFileA(path.c_str(), platform::kGenericWrite, 0,
                                             c.disposition, platform::kFileAttributeNormal));
            EXPECT_EQ(file.IsValid(), c.opens);
            EXPECT_EQ(windows.GetLastError(), c.error);
        }
        if (c.after != "-") {
            EXPECT_EQ(world->ReadWholeFile(path), c.after);
        }
    }
}

// A file is created only in a folder that exists, and a folder is no file.
TEST(FileContract, AFileIsMadeOnlyInAFolderThatExists) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    const std::string scratch = world->ScratchPath("");
    const platform::OwnedHandle inMissing(
        windows, windows.CreateFileA((scratch + "no-such-folder\\x.log").c_str(),
                                     platform::kGenericWrite, 0, platform::kOpenAlways,
                                     platform::kFileAttributeNormal));
    EXPECT_FALSE(inMissing.IsValid());
    EXPECT_EQ(windows.GetLastError(), kErrorPathNotFound);
    const platform::OwnedHandle folder(
        windows, windows.CreateFileA(scratch.substr(0, scratch.size() - 1).c_str(),
                                     platform::kGenericWrite, 0, platform::kOpenAlways,
                                     platform::kFileAttributeNormal));
    EXPECT_FALSE(folder.IsValid());
    EXPECT_EQ(windows.GetLastError(), kErrorAccessDenied);
}

TEST(DirectoryContract, OnlyADirectoryThatExistsBecomesCurrent) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    const std::string file = world->ScratchPath("here.txt");
    world->WriteWholeFile(file, "x");
    const std::string scratch = file.substr(0, file.rfind('\\') + 1);
    EXPECT_TRUE(windows.SetCurrentDirectoryA(scratch.c_str()));
    EXPECT_FALSE(windows.SetCurrentDirectoryA((scratch + "no-such-folder\\").c_str()));
}

// What the marker relies on to refuse a planted link: an open that does not follow links can
// read the attributes and the link count of what it opened.
TEST(FileContract, TellsAPlainFileFromAHardLinkedOne) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    const std::string plain = world->ScratchPath("plain.log");
    const std::string linked = world->ScratchPath("linked.log");
    world->WriteWholeFile(plain, "plain");
    world->WriteWholeFile(linked, "linked");
    ASSERT_TRUE(world->MakeHardLink(linked, world->ScratchPath("second-name.log")));

    for (const auto& [path, links] : {std::pair{plain, 1u}, std::pair{linked, 2u}}) {
        SCOPED_TRACE(path);
        CFile file(windows, path.c_str(), kMarkerFlags | CFile::osOpenReparsePoint);
        const platform::FileInformation information = file.GetInformation();
        EXPECT_EQ(information.links, links);
        EXPECT_EQ(information.attributes &
                      (platform::kFileAttributeReparsePoint | platform::kFileAttributeDirectory),
                  0u);
    }
    EXPECT_EQ(world->ReadWholeFile(linked), "linked");
    // Both names are one file: what is written through one is read through the other.
    {
        CFile file(windows, linked.c_str(), kMarkerFlags);
        file.Write("LINK", 4);
    }
    EXPECT_EQ(world->ReadWholeFile(world->ScratchPath("second-name.log")), "LINKed");
}

// The marker is refused by its file's attributes: what an open reads of them must be the file's,
// a hidden or system file's among them.
TEST(FileContract, AnOpenReadsTheAttributesOfAHiddenOrSystemFile) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    constexpr std::uint32_t kHidden = 0x2, kSystem = 0x4, kArchive = 0x20;
    for (const std::uint32_t attributes : {kHidden | kArchive, kSystem | kArchive, kHidden | kSystem}) {
        SCOPED_TRACE(attributes);
        const std::string path = world->ScratchPath("attributes-" + std::to_string(attributes));
        world->WriteWholeFile(path, "x");
        world->SetAttributes(path, attributes);
        CFile file(windows, path.c_str(), kMarkerFlags | CFile::osOpenReparsePoint);
        // Wine tells every file as one to archive; the hidden and system bits are as set.
        EXPECT_EQ(file.GetInformation().attributes & (kHidden | kSystem), attributes & ~kArchive);
    }
}

// Code page 1252, which the stages run in: its small letters beyond ASCII are à to þ but ÷, and
// š, œ, ž and ÿ, whose capitals lie in 0x80 to 0x9F; every other byte stays as it is.
TEST(CodePageContract, Western1252UpperCasesItsOwnSmallLetters) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        int upper = byte;
        if (byte >= 0xE0 && byte != 0xF7 && byte != 0xFF) upper = byte - 0x20;
        if (byte == 0x9A || byte == 0x9C || byte == 0x9E) upper = byte - 0x10;
        if (byte == 0xFF) upper = 0x9F;
        char character = static_cast<char>(byte);
        windows.CharUpperBuffA(&character, 1);
        EXPECT_EQ(static_cast<unsigned char>(character), upper) << std::hex << byte;
    }
}

TEST(CodePageContract, AsciiLettersUpperCaseAndNoAsciiByteLeads) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    char letter = 'q';
    windows.CharUpperBuffA(&letter, 1);
    EXPECT_EQ(letter, 'Q');
    char dot = '.';
    windows.CharUpperBuffA(&dot, 1);
    EXPECT_EQ(dot, '.');
    for (int byte = 0; byte < 0x80; ++byte) {
        EXPECT_FALSE(windows.IsDBCSLeadByte(static_cast<std::uint8_t>(byte))) << byte;
    }
}

}  // namespace
