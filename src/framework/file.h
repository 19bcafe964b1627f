#pragma once

#include <cstdint>

#include "platform/owned.h"
#include "platform/windows_api.h"

namespace framework {

// Raised by CFile when an open, a write or a close fails.
class CFileException {
public:
    enum Cause { openFailed, writeFailed, closeFailed };
    explicit CFileException(Cause cause) : m_cause(cause) {}
    Cause m_cause;
};

// A file opened for the lifetime of the object; failures arrive as CFileException. Only the open
// flags below are offered.
class CFile {
public:
    enum OpenFlags : std::uint32_t {
        modeWrite = 0x0001,
        shareExclusive = 0x0010,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
    };

    // Opens at position 0. modeCreate creates a missing file and, without modeNoTruncate, empties
    // an existing one; without modeCreate the file must exist.
    CFile(platform::WindowsApi& windows, const char* path, std::uint32_t openFlags);

    // Writes all bytes at the file position; a shorter write is a failure.
    void Write(const void* data, std::uint32_t size);
    // Closes the file; the destructor closes it otherwise, without raising.
    void Close();

private:
    platform::WindowsApi& windows_;
    platform::OwnedHandle handle_;
};

}  // namespace framework
