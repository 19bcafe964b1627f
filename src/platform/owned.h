#pragma once

#include "platform/windows_api.h"

// Owners for what the seam hands out, so that no path, early return or exception leaks one.
namespace platform {

// Closes a process, snapshot or file handle when it goes out of scope. Holds nothing for the two
// failure values, kNullHandle and kInvalidHandle.
class OwnedHandle {
public:
    OwnedHandle(WindowsApi& windows, Handle handle) : windows_(windows), handle_(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { Close(); }

    Handle Get() const { return handle_; }
    bool IsValid() const { return handle_ != kNullHandle && handle_ != kInvalidHandle; }

    // Closes now and tells whether the close succeeded; a second call does nothing.
    bool Close() {
        if (!IsValid()) return true;
        const Handle handle = handle_;
        handle_ = kNullHandle;
        return windows_.CloseHandle(handle);
    }

private:
    WindowsApi& windows_;
    Handle handle_;
};

// Releases a loaded library when it goes out of scope.
class OwnedLibrary {
public:
    OwnedLibrary(WindowsApi& windows, const char* name)
        : windows_(windows), library_(windows.LoadLibraryA(name)) {}
    OwnedLibrary(const OwnedLibrary&) = delete;
    OwnedLibrary& operator=(const OwnedLibrary&) = delete;
    ~OwnedLibrary() {
        if (library_ != 0) windows_.FreeLibrary(library_);
    }

    ModuleHandle Get() const { return library_; }

private:
    WindowsApi& windows_;
    ModuleHandle library_;
};

}  // namespace platform
