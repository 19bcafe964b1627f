/*
 * Opens, writes and closes one file through the Windows API, turning failures into CFileException.
 */
#include "framework/file.h"

namespace framework {
namespace {

// modeCreate with modeNoTruncate (0x3000) opens or creates and keeps the content; modeCreate alone
// empties an existing file. Without modeCreate, modeNoTruncate changes nothing.
std::uint32_t Disposition(std::uint32_t openFlags) {
    if ((openFlags & CFile::modeCreate) == 0) return platform::kOpenExisting;
    return (openFlags & CFile::modeNoTruncate) != 0 ? platform::kOpenAlways
                                                   : platform::kCreateAlways;
}

platform::Handle Open(platform::WindowsApi& windows, const char* path, std::uint32_t openFlags) {
    // Without modeWrite the handle carries no write access, so a later Write fails.
    const std::uint32_t access = (openFlags & CFile::modeWrite) != 0 ? platform::kGenericWrite : 0;
    // shareExclusive shares with nobody, and it is the only sharing offered.
    const std::uint32_t share = 0;
    return windows.CreateFileA(path, access, share, Disposition(openFlags),
                               platform::kFileAttributeNormal);
}

}  // namespace

CFile::CFile(platform::WindowsApi& windows, const char* path, std::uint32_t openFlags)
    : windows_(windows), handle_(windows, Open(windows, path, openFlags)) {
    if (!handle_.IsValid()) throw CFileException(CFileException::openFailed);
}

void CFile::Write(const void* data, std::uint32_t size) {
    std::uint32_t written = 0;
    // A short write counts as failed even though WriteFile succeeded; the bytes already written
    // stay in the file.
    if (!windows_.WriteFile(handle_.Get(), data, size, written) || written != size) {
        throw CFileException(CFileException::writeFailed);
    }
}

void CFile::Close() {
    if (!handle_.Close()) throw CFileException(CFileException::closeFailed);
}

}  // namespace framework
