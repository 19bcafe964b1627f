// The seam's contract: what the launcher's logic relies on from each Windows service. These run
// against the simulated Windows and, unchanged, against the real calls under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <string>

#include "contract/contract_world.h"
#include "framework/file.h"
#include "os/os_kind.h"
#include "platform/owned.h"
#include "procwatch/snapshot.h"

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

TEST(ProcessContract, BothMethodsListThisProgramAndAChildUnderItsImageName) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    const std::string child = world->PrepareChildImage("contract-child.tmp");
    const std::string command = "\"" + child + "\" --child-sleep";
    ASSERT_GT(windows.WinExec(command.c_str(), platform::kShowHidden), 31u);

    for (const Method& method : kMethods) {
        SCOPED_TRACE(method.name);
        ProcessList list;
        // A new process takes a moment to appear: well under a second natively, a few seconds
        // through an emulator; it lives kChildLifetimeMs.
        std::uint32_t waited = 0;
        for (; waited < kChildLifetimeMs && FindByName(list, "contract-child.tmp") == nullptr;
             waited += 100) {
            windows.Sleep(100);
            method.take(windows, list);
        }
        std::printf("figure: the %s method lists a new process: %u ms (bound %u ms)\n",
                    method.name, waited, kChildLifetimeMs);
        EXPECT_NE(FindByName(list, "contract-child.tmp"), nullptr);
        const ProcessEntry* self = FindByName(list, world->OwnImageName());
        ASSERT_NE(self, nullptr);
        EXPECT_EQ(self->pid, world->OwnPid());
    }

    // The child's ".tmp" name would hold the installer wait of whatever runs next.
    ProcessList list;
    for (std::uint32_t waited = 0; waited <= 2 * kChildLifetimeMs; waited += 500) {
        SnapshotByToolhelp(windows, list);
        if (FindByName(list, "contract-child.tmp") == nullptr) break;
        windows.Sleep(500);
    }
    EXPECT_EQ(FindByName(list, "contract-child.tmp"), nullptr) << "the child ends by itself";
}

// A 32-bit program on 64-bit Windows cannot read the module list of a 64-bit process, so the
// process-status method never names one, while tool-help names every process: why the 64-bit
// editions are watched by tool-help.
TEST(ProcessContract, UnderWow64OnlyToolhelpNamesThe64BitProcesses) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    if (!IsWow64(windows)) GTEST_SKIP() << "not a 32-bit program on 64-bit Windows";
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

TEST(LibraryContract, MissingLibrariesAndFunctionsAreNone) {
    auto world = MakeContractWorld();
    platform::WindowsApi& windows = world->Windows();
    EXPECT_EQ(windows.LoadLibraryA("no-such-library-here.dll"), 0u);
    const platform::ModuleHandle kernel = windows.LoadLibraryA("Kernel32");
    ASSERT_NE(kernel, 0u);
    EXPECT_EQ(windows.GetProcAddress(kernel, "NoSuchFunctionHere"), 0u);
    EXPECT_NE(windows.GetProcAddress(kernel, "IsWow64Process"), 0u);
    EXPECT_TRUE(windows.FreeLibrary(kernel));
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
        std::uint32_t written = 0;
        EXPECT_FALSE(windows.WriteFile(file.Get(), kTen.data(), 10, written));
        EXPECT_EQ(windows.GetLastError(), kErrorAccessDenied);
        EXPECT_EQ(written, 0u);
    }
    EXPECT_EQ(world->ReadWholeFile(path), "kept");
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
