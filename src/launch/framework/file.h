#pragma once

#include <cstdint>

#include "platform/owned.h"
#include "platform/windows_api.h"

namespace framework {

// Raised by CFile when an open, a query, a write or a close fails. m_lOsError is the Windows
// error code the failing call left, 0 where there is none.
class CFileException {
public:
    enum Cause { openFailed, statusFailed, writeFailed, diskFull, closeFailed };
    CFileException(Cause cause, long osError) : m_cause(cause), m_lOsError(osError) {}
    Cause m_cause;
    long m_lOsError;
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
        // Opens a symbolic link, junction or other reparse point itself, never what it points
        // to, and with the right to read attributes, so that GetInformation can tell what was
        // opened. Windows NT only.
        osOpenReparsePoint = 0x100000,
    };

    // Opens at position 0. modeCreate creates a missing file and, without modeNoTruncate, empties
    // an existing one; without modeCreate the file must exist.
    CFile(platform::WindowsApi& windows, const char* path, std::uint32_t openFlags);

    // The attributes and the number of hard links of the open file.
    platform::FileInformation GetInformation();
    // Writes all bytes at the file position; a shorter write raises diskFull.
    void Write(const void* data, std::uint32_t size);
    // Closes the file; the destructor closes it otherwise, without raising.
    void Close();

private:
    [[noreturn]] void Fail(CFileException::Cause cause);

    platform::WindowsApi& windows_;
    platform::OwnedHandle handle_;
};

}  // namespace framework
