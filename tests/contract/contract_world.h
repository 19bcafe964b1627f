#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/windows_api.h"

// How long the child that PrepareChildImage provides lives once it runs.
inline constexpr std::uint32_t kChildLifetimeMs = 10000;

// What the seam's contract tests need around the seam itself: the same tests run against the
// simulated Windows on Linux and against the real Win32 calls under Wine, so each side provides
// one of these.
class ContractWorld {
public:
    virtual ~ContractWorld() = default;

    virtual platform::WindowsApi& Windows() = 0;
    // This test program's full path, image name and process identifier.
    virtual std::string OwnPath() = 0;
    virtual std::string OwnImageName() = 0;
    virtual std::uint32_t OwnPid() = 0;
    // Whether the stage runs this program as a 32-bit one on 64-bit Windows: a fact the stage
    // declares, so that a probe that answers wrongly fails rather than skips.
    virtual bool RunsUnderWow64() = 0;
    // Puts a runnable image under this file name in a scratch directory and returns its full
    // path; started with WinExec, it lives kChildLifetimeMs.
    virtual std::string PrepareChildImage(const std::string& fileName) = 0;
    // A full path in a scratch directory, with no file there yet.
    virtual std::string ScratchPath(const std::string& fileName) = 0;
    virtual void WriteWholeFile(const std::string& path, const std::string& bytes) = 0;
    virtual std::string ReadWholeFile(const std::string& path) = 0;
    // Gives an existing file a second name; true on success.
    virtual bool MakeHardLink(const std::string& existing, const std::string& newPath) = 0;
    // Sets a file's attributes (Windows' bits), as a person does with attrib.
    virtual void SetAttributes(const std::string& path, std::uint32_t attributes) = 0;
};

std::unique_ptr<ContractWorld> MakeContractWorld();
