#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/check_windows.h"

// The child programs of launchcheck's contract: the contract program itself, started with one of
// these, does what it says and nothing else.
//   --sleep MS            lives that long and ends with kSleptExitCode
//   --print-throw-exit    hands kContractLine to the debug output, raises kContractException and
//                         handles it itself, and ends with kThrownExitCode
//   --tie                 starts itself with --sleep tied to its own life, as the self-test ties
//                         its run, writes the child's identifier to tie.txt beside itself, and
//                         waits until it is ended
//   --busy MS             works that long in a worker thread, made between two threads that
//                         wait, and ends with kSleptExitCode
//   --box                 shows a message box captioned kBoxCaption that says kBoxText, with an
//                         OK button, and waits until it is closed
//   --kernel-work         works in the kernel (asks Windows to switch threads, over and over)
//                         until Windows counts kKernelWork of kernel time for its thread, or 30 s
//                         pass (through an emulator, under load, it takes seconds); writes its thread's kernel and user time (FileTime units,
//                         "kernel user") to kKernelFile beside itself; and waits to be ended
//   --tell-debuggers      writes "debugged" or "not debugged" as a line to kDebuggersFile beside
//                         itself, then starts itself with --tell-debugger, which writes the same
//                         of itself, waits for it, and ends
inline constexpr std::uint32_t kSleptExitCode = 3;
inline constexpr std::uint32_t kThrownExitCode = 7;
inline constexpr char kContractLine[] = "contract line\n";
inline constexpr std::uint32_t kContractException = 0xE0C0FFEE;
inline constexpr std::uint32_t kTiedLifetimeMs = 60000;
inline constexpr char kBoxCaption[] = "contract box";
inline constexpr char kBoxText[] = "a box that waits for a person";
inline constexpr char kDebuggersFile[] = "debuggers.txt";
inline constexpr std::uint64_t kKernelWork = 100 * 10000;  // 100 ms in FileTime units
inline constexpr char kKernelFile[] = "kernel.txt";

// What launchcheck's contract tests need around its seam: the same tests run against the
// simulated Windows on Linux and against the real calls under Wine, so each side provides one
// of these.
class CheckContractWorld {
public:
    virtual ~CheckContractWorld() = default;

    virtual platform::CheckWindows& Windows() = 0;
    virtual std::uint32_t OwnPid() = 0;
    // A full path in a new scratch folder of this world, with nothing there yet.
    virtual std::string Scratch(const std::string& name) = 0;
    // Puts a copy of this program, which runs as a child (above), at a path.
    virtual void PlaceChild(const std::string& path) = 0;
    // Has another program hold a file open for writing, letting others read it or not, until
    // Release; true once it holds it.
    virtual bool Hold(const std::string& path, bool shareRead) = 0;
    virtual void Release(const std::string& path) = 0;
    virtual bool MakeHardLink(const std::string& existing, const std::string& newPath) = 0;
    // Whether this program runs on a desktop where windows show (under Wine, one with a display).
    virtual bool HasDesktop() = 0;
    // Where Wine differs from Windows, a case says so, as Wine's own tests do: Windows' answer is
    // the one the simulation gives, and a Wine that mends the difference shows.
    virtual bool OnWine() = 0;
    // A process's details as Windows before Vista tells them (the process-status library), where
    // this Windows has the newer way too: the branch 2000 and XP take.
    virtual platform::ProcessDetails DetailsAsBeforeVista(std::uint32_t pid) = 0;
};

std::unique_ptr<CheckContractWorld> MakeCheckContractWorld();
