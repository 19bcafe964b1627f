#pragma once

#include <cstdint>
#include <utility>

// Owners of what the real Windows calls hand out, one kind a type, so that no path, early return
// or exception leaks one: each closes its handle with its kind's own call when it goes out of
// scope or is given another. They hold no <windows.h>: its handles are pointers.
namespace platform {

// Kernel objects (processes, threads, files, jobs, tokens, snapshots): CloseHandle.
struct KernelCloser {
    static void Close(void* handle);
};
// File searches: FindClose.
struct SearchCloser {
    static void Close(void* handle);
};
// Libraries loaded at run time: FreeLibrary.
struct LibraryCloser {
    static void Close(void* handle);
};

template <typename Closer>
class Owned {
public:
    Owned() = default;
    explicit Owned(void* handle) : handle_(handle) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept {
        reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    ~Owned() { reset(); }

    void* get() const { return handle_; }
    // Windows' two ways of saying "none": a null handle, and INVALID_HANDLE_VALUE (all bits set).
    bool valid() const { return handle_ != nullptr && handle_ != Invalid(); }
    void reset(void* handle = nullptr) {
        if (valid()) Closer::Close(handle_);
        handle_ = handle;
    }

private:
    static void* Invalid() { return reinterpret_cast<void*>(static_cast<std::intptr_t>(-1)); }

    void* handle_ = nullptr;
};

using KernelHandle = Owned<KernelCloser>;
using SearchHandle = Owned<SearchCloser>;
using LoadedLibrary = Owned<LibraryCloser>;

}  // namespace platform
