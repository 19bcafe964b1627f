// The seam's contract: what the launcher's logic relies on from each Windows service. These run
// against the simulated Windows and, unchanged, against the real calls under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "contract/contract_world.h"
#include "framework/file.h"
#include "procwatch/snapshot.h"

namespace {

using framework::CFile;
using framework::CFileException;

constexpr std::uint32_t kMarkerFlags =
    CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::shareExclusive;
const std::string kTen("0123456789");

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
        // A new process takes a moment to appear.
        for (int attempt = 0; attempt < 50 && FindByName(list, "contract-child.tmp") == nullptr;
             ++attempt) {
            windows.Sleep(100);
            method.take(windows, list);
        }
        EXPECT_NE(FindByName(list, "contract-child.tmp"), nullptr);
        const ProcessEntry* self = FindByName(list, world->OwnImageName());
        ASSERT_NE(self, nullptr);
        EXPECT_EQ(self->pid, world->OwnPid());
    }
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

    EXPECT_THROW(CFile(windows, path.c_str(), kMarkerFlags), CFileException);

    EXPECT_TRUE(windows.CloseHandle(holder));
    EXPECT_NO_THROW(CFile(windows, path.c_str(), kMarkerFlags));
    EXPECT_EQ(world->ReadWholeFile(path), "held");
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
