// launchcheck's seam over the real Win32 API: files and folders.
#include <windows.h>

#include <cstring>

#include "platform/real_check_windows.h"
#include "platform/win32_lookup.h"

namespace platform {
namespace {

// GetFileVersionInfoSize's answers for a file that has no version resource.
constexpr DWORD kNoResourceErrors[] = {ERROR_RESOURCE_DATA_NOT_FOUND, ERROR_RESOURCE_TYPE_NOT_FOUND,
                                       ERROR_RESOURCE_NAME_NOT_FOUND};
// The stand-in installer is resource 1 of kind RCDATA (launchcheck.rc).
constexpr WORD kStandInResource = 1;

KernelHandle Open(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                  DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    return KernelHandle(::CreateFileA(path.c_str(), access, share, nullptr, disposition, flags,
                                      nullptr));
}

WinError WriteAll(const KernelHandle& file, const std::string& bytes) {
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        return ::GetLastError();
    }
    return written == bytes.size() ? 0 : static_cast<WinError>(ERROR_WRITE_FAULT);
}

Answer<std::string> ReadAll(const KernelHandle& file) {
    Answer<std::string> read;
    char buffer[65536];
    DWORD count = 0;
    for (;;) {
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) {
            read.error = ::GetLastError();
            read.value.clear();
            return read;
        }
        if (count == 0) return read;
        read.value.append(buffer, count);
    }
}

std::string WithBackslash(const std::string& path) {
    return !path.empty() && path.back() == '\\' ? path : path + "\\";
}

}  // namespace

Answer<std::string> RealCheckWindows::ReadFile(const std::string& path) {
    const KernelHandle file =
        Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (!file.valid()) return {std::string(), ::GetLastError()};
    return ReadAll(file);
}

WinError RealCheckWindows::WriteFile(const std::string& path, const std::string& bytes) {
    // Opened as it is and emptied, not replaced: Windows refuses to replace a hidden file.
    const KernelHandle file = Open(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
    if (!file.valid()) return ::GetLastError();
    if (!::SetEndOfFile(file.get())) return ::GetLastError();
    return WriteAll(file, bytes);
}

WinError RealCheckWindows::AppendFile(const std::string& path, const std::string& bytes) {
    const KernelHandle file = Open(path, FILE_APPEND_DATA, FILE_SHARE_READ, OPEN_ALWAYS);
    if (!file.valid()) return ::GetLastError();
    return WriteAll(file, bytes);
}

WinError RealCheckWindows::RemoveFile(const std::string& path) {
    return ::DeleteFileA(path.c_str()) ? 0 : ::GetLastError();
}

FileState RealCheckWindows::QueryFile(const std::string& path) {
    FileState state;
    // Its attributes alone, which takes no part in sharing; the link itself, not what it leads to.
    const KernelHandle file =
        Open(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    BY_HANDLE_FILE_INFORMATION information;
    if (!file.valid() || !::GetFileInformationByHandle(file.get(), &information)) {
        state.error = ::GetLastError();
        return state;
    }
    state.attributes = information.dwFileAttributes;
    state.links = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                      ? 0
                      : information.nNumberOfLinks;
    state.size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
                 information.nFileSizeLow;
    state.created = FromFileTime(information.ftCreationTime);
    state.accessed = FromFileTime(information.ftLastAccessTime);
    state.written = FromFileTime(information.ftLastWriteTime);
    return state;
}

WinError RealCheckWindows::SetFileTimes(const std::string& path, FileTime created,
                                        FileTime accessed, FileTime written) {
    const KernelHandle file =
        Open(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (!file.valid()) return ::GetLastError();
    const FILETIME times[] = {ToFileTime(created), ToFileTime(accessed), ToFileTime(written)};
    return ::SetFileTime(file.get(), &times[0], &times[1], &times[2]) ? 0 : ::GetLastError();
}

WinError RealCheckWindows::SetFileAttributes(const std::string& path, std::uint32_t attributes) {
    return ::SetFileAttributesA(path.c_str(), attributes) ? 0 : ::GetLastError();
}

WinError RealCheckWindows::TryOpenToWrite(const std::string& path) {
    const KernelHandle file = Open(path, GENERIC_WRITE, 0, OPEN_EXISTING);
    return file.valid() ? 0 : ::GetLastError();
}

HeldFile RealCheckWindows::HoldNewFile(const std::string& path, const std::string& bytes) {
    HeldFile held;
    KernelHandle file = Open(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH);
    if (!file.valid()) {
        held.error = ::GetLastError();
        return held;
    }
    held.error = WriteAll(file, bytes);
    if (held.error == 0 && !::FlushFileBuffers(file.get())) held.error = ::GetLastError();
    if (held.error != 0) {
        file.reset();
        ::DeleteFileA(path.c_str());
        return held;
    }
    held.id = nextHeld_++;
    held_[held.id] = Held{std::move(file), path};
    return held;
}

HeldFile RealCheckWindows::HoldExistingFile(const std::string& path) {
    HeldFile held;
    KernelHandle file = Open(path, GENERIC_READ | DELETE, 0, OPEN_EXISTING);
    if (!file.valid()) {
        held.error = ::GetLastError();
        return held;
    }
    const Answer<std::string> read = ReadAll(file);
    held.error = read.error;
    if (held.error != 0) return held;
    held.bytes = read.value;
    held.id = nextHeld_++;
    held_[held.id] = Held{std::move(file), path};
    return held;
}

WinError RealCheckWindows::RemoveHeldFile(std::uint32_t id) {
    const auto held = held_.find(id);
    if (held == held_.end()) return ERROR_INVALID_PARAMETER;
    const std::string path = held->second.path;
    held_.erase(held);
    return ::DeleteFileA(path.c_str()) ? 0 : ::GetLastError();
}

WinError RealCheckWindows::CreateFolder(const std::string& path) {
    return ::CreateDirectoryA(path.c_str(), nullptr) ? 0 : ::GetLastError();
}

WinError RealCheckWindows::RemoveFolder(const std::string& path) {
    const std::string folder = WithBackslash(path);
    WinError first = 0;
    WIN32_FIND_DATAA found;
    const SearchHandle search(::FindFirstFileA((folder + "*").c_str(), &found));
    if (search.valid()) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const WinError removed = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                         ? RemoveFolder(folder + name)
                                         : RemoveFile(folder + name);
            if (first == 0) first = removed;
        } while (::FindNextFileA(search.get(), &found));
    }
    const WinError removed = ::RemoveDirectoryA(folder.c_str()) ? 0 : ::GetLastError();
    return first != 0 ? first : removed;
}

std::string RealCheckWindows::TempFolder() {
    char path[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathA(sizeof path, path);
    if (length == 0 || length >= sizeof path) return "C:\\";
    // In its long form: TEMP often names it in the short one (C:\DOCUME~1\...), and Windows gives
    // a process's path in the long one.
    char longPath[MAX_PATH * 2] = {};
    const DWORD longLength = ::GetLongPathNameA(path, longPath, sizeof longPath);
    return WithBackslash(longLength > 0 && longLength < sizeof longPath
                             ? std::string(longPath, longLength)
                             : std::string(path, length));
}

Answer<std::string> RealCheckWindows::FullPath(const std::string& path) {
    char full[MAX_PATH * 2] = {};
    const DWORD length = ::GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0) return {std::string(), ::GetLastError()};
    if (length >= sizeof full) return {std::string(), ERROR_FILENAME_EXCED_RANGE};
    return {std::string(full, length), 0};
}

std::string RealCheckWindows::ProgramPath() {
    char path[MAX_PATH * 2] = {};
    ::GetModuleFileNameA(nullptr, path, sizeof path - 1);
    return path;
}

WinError RealCheckWindows::WriteStandInInstaller(const std::string& path) {
    const HRSRC found = ::FindResourceA(nullptr, MAKEINTRESOURCEA(kStandInResource), RT_RCDATA);
    if (found == nullptr) return ::GetLastError();
    const HGLOBAL loaded = ::LoadResource(nullptr, found);
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr) return ::GetLastError();
    return WriteFile(path, std::string(static_cast<const char*>(bytes),
                                       ::SizeofResource(nullptr, found)));
}

Answer<std::string> RealCheckWindows::FileVersion(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) {
        const DWORD error = ::GetLastError();
        for (const DWORD none : kNoResourceErrors) {
            if (error == none) return {std::string(), 0};
        }
        return {std::string(), error};
    }
    std::string data(size, '\0');
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!::GetFileVersionInfoA(path.c_str(), 0, size, &data[0])) return {std::string(), ::GetLastError()};
    if (!::VerQueryValueA(&data[0], "\\", reinterpret_cast<void**>(&fixed), &length) ||
        fixed == nullptr) {
        return {std::string(), 0};
    }
    return {std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                std::to_string(LOWORD(fixed->dwFileVersionLS)),
            0};
}

}  // namespace platform
