#pragma once

#include <cstdint>
#include <utility>

#include "platform/windows_api.h"

// One owner for every kind of handle either program is handed, so that no path, early return or
// exception leaks one: it closes its handle with its kind's closer when it goes out of scope, is
// given another, or is closed.
//
// A closer says what its kind's handle is, which values are none, and how one is closed. Above the
// launcher's seam a handle is closed through the seam (the closer carries the WindowsApi); beneath
// launchcheck's, with the Windows call itself (its closers are defined with the real calls, in
// owned_win32.cpp, and hold no <windows.h>: its handles are pointers).
namespace platform {

template <typename Closer>
class Owned {
public:
    using Value = typename Closer::Value;

    Owned() = default;
    explicit Owned(Value handle) : handle_(handle) {}
    Owned(Closer closer, Value handle) : closer_(closer), handle_(handle) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept
        : closer_(other.closer_), handle_(std::exchange(other.handle_, Closer::kNone)) {}
    Owned& operator=(Owned&& other) noexcept {
        Reset(std::exchange(other.handle_, Closer::kNone));
        closer_ = other.closer_;
        return *this;
    }
    ~Owned() { Close(); }

    Value Get() const { return handle_; }
    bool IsValid() const { return Closer::IsValid(handle_); }
    // Closes now and tells whether the close succeeded; a second call does nothing.
    bool Close() {
        if (!IsValid()) return true;
        return closer_.Close(std::exchange(handle_, Closer::kNone));
    }
    // Closes what it holds and takes another.
    void Reset(Value handle = Closer::kNone) {
        Close();
        handle_ = handle;
    }

private:
    Closer closer_{};
    Value handle_ = Closer::kNone;
};

// --- above the launcher's seam ------------------------------------------------------------------

// Process, snapshot and file handles the seam hands out: its CloseHandle. Windows has two ways of
// saying "none" for them: kNullHandle and kInvalidHandle.
struct SeamHandleCloser {
    using Value = Handle;
    static constexpr Value kNone = kNullHandle;
    SeamHandleCloser() = default;
    SeamHandleCloser(WindowsApi& windows) : windows_(&windows) {}  // NOLINT: an owner's closer
    static bool IsValid(Value handle) { return handle != kNullHandle && handle != kInvalidHandle; }
    bool Close(Value handle) const { return windows_->CloseHandle(handle); }

private:
    WindowsApi* windows_ = nullptr;
};
using OwnedHandle = Owned<SeamHandleCloser>;

// Libraries the seam loads: its FreeLibrary.
struct SeamLibraryCloser {
    using Value = ModuleHandle;
    static constexpr Value kNone = 0;
    SeamLibraryCloser() = default;
    SeamLibraryCloser(WindowsApi& windows) : windows_(&windows) {}  // NOLINT: an owner's closer
    static bool IsValid(Value library) { return library != 0; }
    bool Close(Value library) const { return windows_->FreeLibrary(library); }

private:
    WindowsApi* windows_ = nullptr;
};

// A library loaded by name through the seam, released when it goes out of scope.
class OwnedLibrary : public Owned<SeamLibraryCloser> {
public:
    OwnedLibrary(WindowsApi& windows, const char* name)
        : Owned(windows, windows.LoadLibraryA(name)) {}
};

// --- beneath launchcheck's seam -----------------------------------------------------------------

// What the real calls hand out: pointers, none when null or INVALID_HANDLE_VALUE (all bits set).
struct Win32Closer {
    using Value = void*;
    static constexpr Value kNone = nullptr;
    static bool IsValid(Value handle) {
        return handle != nullptr && reinterpret_cast<std::intptr_t>(handle) != -1;
    }
};
// Kernel objects (processes, threads, files, jobs, tokens, snapshots): CloseHandle.
struct KernelCloser : Win32Closer {
    static bool Close(Value handle);
};
// File searches: FindClose.
struct SearchCloser : Win32Closer {
    static bool Close(Value handle);
};
// Libraries loaded at run time: FreeLibrary.
struct LibraryCloser : Win32Closer {
    static bool Close(Value handle);
};
using KernelHandle = Owned<KernelCloser>;
using SearchHandle = Owned<SearchCloser>;
using LoadedLibrary = Owned<LibraryCloser>;

}  // namespace platform
