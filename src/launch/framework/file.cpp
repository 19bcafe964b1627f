/*
 * Turns open flags into a single CreateFileA call and each failed Windows call into a
 * CFileException. The constructor either ends with a valid handle or throws, so the other methods
 * use the handle unchecked until Close gives it up.
 */
#include "launch/framework/file.h"

namespace framework {
namespace {

// modeNoTruncate counts only together with modeCreate: both give kOpenAlways, modeCreate alone
// gives kCreateAlways, and modeNoTruncate alone still gives kOpenExisting.
std::uint32_t Disposition(std::uint32_t openFlags) {
    if ((openFlags & CFile::modeCreate) == 0) return platform::kOpenExisting;
    return (openFlags & CFile::modeNoTruncate) != 0 ? platform::kOpenAlways
                                                   : platform::kCreateAlways;
}

platform::Handle Open(platform::WindowsApi& windows, const char* path, std::uint32_t openFlags) {
    std::uint32_t access = (openFlags & CFile::modeWrite) != 0 ? platform::kGenericWrite : 0;
    std::uint32_t flagsAndAttributes = platform::kFileAttributeNormal;
    if ((openFlags & CFile::osOpenReparsePoint) != 0) {
        access |= platform::kFileReadAttributes;
        flagsAndAttributes |= platform::kFileFlagOpenReparsePoint;
    }
    // shareExclusive shares with nobody, and it is the only sharing offered.
    const std::uint32_t share = 0;
    return windows.CreateFileA(path, access, share, Disposition(openFlags), flagsAndAttributes);
}

}  // namespace

CFile::CFile(platform::WindowsApi& windows, const char* path, std::uint32_t openFlags)
    : windows_(windows), handle_(windows, Open(windows, path, openFlags)) {
    // handle_ is already built here, so a throw from this body still runs its destructor, though
    // not that of CFile.
    if (!handle_.IsValid()) Fail(CFileException::openFailed);
}

platform::FileInformation CFile::GetInformation() {
    platform::FileInformation information;
    if (!windows_.GetFileInformationByHandle(handle_.Get(), information)) {
        Fail(CFileException::statusFailed);
    }
    return information;
}

void CFile::Write(const void* data, std::uint32_t size) {
    std::uint32_t written = 0;
    if (!windows_.WriteFile(handle_.Get(), data, size, written)) Fail(CFileException::writeFailed);
    // The call itself succeeded, so there is no Windows error to read and the exception carries 0.
    if (written != size) throw CFileException(CFileException::diskFull, 0);
}

void CFile::Close() {
    if (!handle_.Close()) Fail(CFileException::closeFailed);
}

void CFile::Fail(CFileException::Cause cause) {
    // Read before anything else can make a call that changes it.
    throw CFileException(cause, static_cast<long>(windows_.GetLastError()));
}

}  // namespace framework
