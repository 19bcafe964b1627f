// launchcheck's seam over the real Win32 API: files and folders.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

#include <cstring>

#include "platform/real_check_windows.h"
#include "platform/win32_lookup.h"

namespace platform {

// The seam's values are Windows' own: pinned to the SDK's (ERROR_ELEVATION_REQUIRED, 740, is in
// no header of the toolchain).
static_assert(kErrorFileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(kErrorPathNotFound == ERROR_PATH_NOT_FOUND);
static_assert(kErrorAccessDenied == ERROR_ACCESS_DENIED);
static_assert(kErrorSharingViolation == ERROR_SHARING_VIOLATION);
static_assert(kErrorFileExists == ERROR_FILE_EXISTS);
static_assert(kErrorFileTooLarge == ERROR_FILE_TOO_LARGE);
static_assert(kErrorInvalidParameter == ERROR_INVALID_PARAMETER);
static_assert(kErrorProcNotFound == ERROR_PROC_NOT_FOUND);
static_assert(kErrorDirNotEmpty == ERROR_DIR_NOT_EMPTY);
static_assert(kErrorBadExeFormat == ERROR_BAD_EXE_FORMAT);
static_assert(kAttributeReadOnly == FILE_ATTRIBUTE_READONLY);
static_assert(kAttributeHidden == FILE_ATTRIBUTE_HIDDEN);
static_assert(kAttributeSystem == FILE_ATTRIBUTE_SYSTEM);
static_assert(kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY);
static_assert(kAttributeArchive == FILE_ATTRIBUTE_ARCHIVE);
static_assert(kAttributeNormal == FILE_ATTRIBUTE_NORMAL);
static_assert(kAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);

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
    if (!::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        return ::GetLastError();
    }
    return written == bytes.size() ? 0 : static_cast<WinError>(ERROR_WRITE_FAULT);
}

Answer<std::string> ReadAll(const KernelHandle& file) {
    Answer<std::string> read;
    char buffer[65536];
    DWORD count = 0;
    for (;;) {
        if (!::ReadFile(file.Get(), buffer, sizeof buffer, &count, nullptr)) {
            read.error = ::GetLastError();
            read.value.clear();
            return read;
        }
        if (count == 0) return read;
        read.value.append(buffer, count);
    }
}

// Whether what a handle holds lies at the path it was opened by. A link that the file system does
// not tell as a reparse point (Wine shows a Unix symbolic link as what it leads to, and deletes
// that through it) shows here: its final path is another. Windows before Vista has no final path,
// and tells every link it has as a reparse point.
bool AtItsPath(const KernelHandle& file, const std::string& path) {
    const auto finalPath = Lookup<decltype(&::GetFinalPathNameByHandleA)>(
        "kernel32.dll", "GetFinalPathNameByHandleA");
    if (finalPath == nullptr) return true;
    char told[MAX_PATH * 2] = {};
    const DWORD length = finalPath(file.Get(), told, sizeof told, 0);
    char full[MAX_PATH * 2] = {};
    const DWORD fullLength = ::GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof told || fullLength == 0 || fullLength >= sizeof full) {
        return false;
    }
    std::string final(told, length), given(full, fullLength);
    if (final.rfind("\\\\?\\", 0) == 0) final.erase(0, 4);
    for (std::string* name : {&final, &given}) {
        if (name->size() > 3 && name->back() == '\\') name->pop_back();
    }
    return ::lstrcmpiA(final.c_str(), given.c_str()) == 0;
}

// What a handle holds, as Windows keeps it; a link is told as a reparse point also where the file
// system does not tell it so.
WinError StateOf(const KernelHandle& file, const std::string& path, FileState& state) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(file.Get(), &information)) return ::GetLastError();
    if (!AtItsPath(file, path)) information.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    state.attributes = information.dwFileAttributes;
    state.links = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                      ? 0
                      : information.nNumberOfLinks;
    state.size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
                 information.nFileSizeLow;
    state.created = FromFileTime(information.ftCreationTime);
    state.accessed = FromFileTime(information.ftLastAccessTime);
    state.written = FromFileTime(information.ftLastWriteTime);
    return 0;
}

// What a handle's file is, set through the handle, which every Windows NT can (the Win32 call
// for it came with Vista): ntdll's NtSetInformationFile, looked up as it is declared.
WinError SetInformation(const KernelHandle& file, void* information, ULONG size,
                        FILE_INFORMATION_CLASS kind) {
    const auto set =
        Lookup<decltype(&::NtSetInformationFile)>("ntdll.dll", "NtSetInformationFile");
    const auto toError =
        Lookup<decltype(&::RtlNtStatusToDosError)>("ntdll.dll", "RtlNtStatusToDosError");
    if (set == nullptr || toError == nullptr) return ERROR_PROC_NOT_FOUND;
    IO_STATUS_BLOCK block{};
    const NTSTATUS status = set(file.Get(), &block, information, size, kind);
    return status >= 0 ? 0 : static_cast<WinError>(toError(status));
}

// A file's times and attributes (each 0: left as it is).
WinError SetBasicInformation(const KernelHandle& file, const FILE_BASIC_INFORMATION& information) {
    FILE_BASIC_INFORMATION copy = information;
    return SetInformation(file, &copy, sizeof copy, FileBasicInformation);
}

// Removes what a handle holds, itself, when it is closed: the one name it was opened by.
WinError MarkForRemoval(const KernelHandle& file) {
    FILE_DISPOSITION_INFORMATION remove{};
    remove.DoDeleteFile = TRUE;
    return SetInformation(file, &remove, sizeof remove, FileDispositionInformation);
}

// Removes the file or empty folder at a path as what is there, never what a link leads to: a
// reparse point goes as the link itself, and a link the file system does not tell as one is
// refused.
WinError RemoveAtPath(const std::string& path, bool folder) {
    const KernelHandle file(::CreateFileA(
        path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0u), nullptr));
    if (!file.IsValid()) return ::GetLastError();
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(file.Get(), &information)) return ::GetLastError();
    const bool link = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!link && !AtItsPath(file, path)) return ERROR_CANT_ACCESS_FILE;
    // DeleteFile and RemoveDirectory refuse a folder and a file, each; so does this.
    if (!link && ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder) {
        return folder ? ERROR_DIRECTORY : ERROR_ACCESS_DENIED;
    }
    return MarkForRemoval(file);
}

bool Plain(const FileState& state) {
    return (state.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
           state.links <= 1;
}

std::string SidText(PSID sid) {
    char* text = nullptr;
    if (sid == nullptr || !::ConvertSidToStringSidA(sid, &text)) return std::string();
    std::string converted(text);
    ::LocalFree(text);
    return converted;
}

// Opens a file to hold it, sharing nothing, without following a link, and reads its state
// through the handle: the handle, or none with held.error set.
KernelHandle OpenToHold(const std::string& path, DWORD access, DWORD disposition,
                        HeldFile& held) {
    KernelHandle file = Open(path, access, 0, disposition,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (!file.IsValid()) {
        held.error = ::GetLastError();
        return file;
    }
    held.error = StateOf(file, path, held.state);
    if (held.error != 0) file.Reset();
    return file;
}

std::string WithBackslash(const std::string& path) {
    return !path.empty() && path.back() == '\\' ? path : path + "\\";
}

}  // namespace

Answer<std::string> RealCheckWindows::ReadFile(const std::string& path) {
    const KernelHandle file =
        Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (!file.IsValid()) return {std::string(), ::GetLastError()};
    return ReadAll(file);
}

WinError RealCheckWindows::WriteFile(const std::string& path, const std::string& bytes) {
    // Opened as it is and emptied, not replaced: Windows refuses to replace a hidden file.
    const KernelHandle file = Open(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
    if (!file.IsValid()) return ::GetLastError();
    if (!::SetEndOfFile(file.Get())) return ::GetLastError();
    return WriteAll(file, bytes);
}

WinError RealCheckWindows::AppendFile(const std::string& path, const std::string& bytes) {
    const KernelHandle file = Open(path, FILE_APPEND_DATA, FILE_SHARE_READ, OPEN_ALWAYS);
    if (!file.IsValid()) return ::GetLastError();
    return WriteAll(file, bytes);
}

WinError RealCheckWindows::RemoveFile(const std::string& path) { return RemoveAtPath(path, false); }

FileState RealCheckWindows::QueryFile(const std::string& path) {
    FileState state;
    // Its attributes alone, which takes no part in sharing; the link itself, not what it leads to.
    const KernelHandle file =
        Open(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    state.error = file.IsValid() ? StateOf(file, path, state) : ::GetLastError();
    return state;
}

WinError RealCheckWindows::SetFileTimes(const std::string& path, FileTime created,
                                        FileTime accessed, FileTime written) {
    const KernelHandle file =
        Open(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (!file.IsValid()) return ::GetLastError();
    const FILETIME times[] = {ToFileTime(created), ToFileTime(accessed), ToFileTime(written)};
    return ::SetFileTime(file.Get(), &times[0], &times[1], &times[2]) ? 0 : ::GetLastError();
}

WinError RealCheckWindows::SetFileAttributes(const std::string& path, std::uint32_t attributes) {
    return ::SetFileAttributesA(path.c_str(), attributes) ? 0 : ::GetLastError();
}

WinError RealCheckWindows::TryOpenToWrite(const std::string& path) {
    const KernelHandle file = Open(path, GENERIC_WRITE, 0, OPEN_EXISTING);
    return file.IsValid() ? 0 : ::GetLastError();
}

HeldFile RealCheckWindows::HoldNewFile(const std::string& path, const std::string& bytes) {
    HeldFile held;
    // Only SYSTEM, the administrators and this account may change it, whatever its folder lets
    // others do (on 2000 and XP every user may make files in C:\).
    const Answer<std::string> account = AccountSid();
    if (!account.ok()) {
        held.error = account.error;
        return held;
    }
    const std::string access = "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;" + account.value + ")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(access.c_str(), SDDL_REVISION_1,
                                                               &descriptor, nullptr)) {
        held.error = ::GetLastError();
        return held;
    }
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    KernelHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &security,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH,
                                    nullptr));
    const DWORD opened = ::GetLastError();
    ::LocalFree(descriptor);
    if (!file.IsValid()) {
        ::SetLastError(opened);
        held.error = ::GetLastError();
        return held;
    }
    held.error = WriteAll(file, bytes);
    if (held.error == 0 && !::FlushFileBuffers(file.Get())) held.error = ::GetLastError();
    if (held.error != 0) {
        file.Reset();
        ::DeleteFileA(path.c_str());
        return held;
    }
    held.id = nextHeld_++;
    held_[held.id] = Held{std::move(file), path};
    return held;
}

HeldFile RealCheckWindows::HoldExistingFile(const std::string& path) {
    HeldFile held;
    KernelHandle file =
        OpenToHold(path, GENERIC_READ | DELETE | READ_CONTROL, OPEN_EXISTING, held);
    if (!file.IsValid()) return held;
    const Answer<std::string> read = ReadAll(file);
    held.error = read.error;
    if (held.error != 0) return held;
    held.bytes = read.value;
    held.id = nextHeld_++;
    held_[held.id] = Held{std::move(file), path, true};
    return held;
}

Answer<FileSecurity> RealCheckWindows::HeldFileSecurity(std::uint32_t id) {
    Answer<FileSecurity> told;
    const auto held = held_.find(id);
    if (held == held_.end()) return {FileSecurity{}, ERROR_INVALID_PARAMETER};
    const std::string root = held->second.path.substr(0, 3);
    DWORD flags = 0;
    if (!::GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
        return {FileSecurity{}, ::GetLastError()};
    }
    if ((flags & FILE_PERSISTENT_ACLS) == 0) {
        told.value.kept = false;
        return told;
    }
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD read = ::GetSecurityInfo(held->second.file.Get(), SE_FILE_OBJECT,
                                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                         &owner, nullptr, &list, nullptr, &descriptor);
    if (read != ERROR_SUCCESS) return {FileSecurity{}, read};
    told.value.owner = SidText(owner);
    told.value.unlisted = list == nullptr;
    for (DWORD index = 0; list != nullptr && index < list->AceCount; ++index) {
        void* entry = nullptr;
        if (!::GetAce(list, index, &entry)) continue;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // An entry only for what a folder will hold does not apply to a file.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) {
            continue;
        }
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        told.value.allowed.push_back({SidText(&allowed->SidStart), allowed->Mask});
    }
    ::LocalFree(descriptor);
    if (told.value.owner.empty()) told.error = ERROR_INVALID_SID;
    return told;
}

HeldFile RealCheckWindows::HoldToRewrite(const std::string& path) {
    HeldFile held;
    {
        // A read-only file would refuse to be opened to write: a plain one loses the attribute
        // first, through a handle that is not a link's target.
        const KernelHandle file = Open(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
        FileState state;
        if (file.IsValid() && StateOf(file, path, state) == 0 && Plain(state) &&
            (state.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            FILE_BASIC_INFORMATION information{};
            const std::uint32_t others = state.attributes & ~std::uint32_t{FILE_ATTRIBUTE_READONLY};
            information.FileAttributes = others != 0 ? others : FILE_ATTRIBUTE_NORMAL;
            held.error = SetBasicInformation(file, information);
            if (held.error != 0) return held;
        }
    }
    KernelHandle file = OpenToHold(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, held);
    if (!file.IsValid()) return held;
    held.id = nextHeld_++;
    held_[held.id] = Held{std::move(file), path};
    return held;
}

WinError RealCheckWindows::RewriteHeld(std::uint32_t id, const std::string& bytes) {
    const auto held = held_.find(id);
    if (held == held_.end()) return ERROR_INVALID_PARAMETER;
    const KernelHandle& file = held->second.file;
    if (::SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !::SetEndOfFile(file.Get())) {
        return ::GetLastError();
    }
    if (const WinError written = WriteAll(file, bytes)) return written;
    return ::FlushFileBuffers(file.Get()) ? 0 : ::GetLastError();
}

HeldFile RealCheckWindows::ReadHeld(std::uint32_t id) {
    HeldFile read;
    const auto held = held_.find(id);
    if (held == held_.end()) {
        read.error = ERROR_INVALID_PARAMETER;
        return read;
    }
    const KernelHandle& file = held->second.file;
    if (::SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        read.error = ::GetLastError();
        return read;
    }
    const Answer<std::string> bytes = ReadAll(file);
    read.error = bytes.error != 0 ? bytes.error : StateOf(file, held->second.path, read.state);
    read.id = id;
    read.bytes = bytes.value;
    return read;
}

WinError RealCheckWindows::SetHeldTimesAndAttributes(std::uint32_t id, FileTime created,
                                                     FileTime accessed, FileTime written,
                                                     std::uint32_t attributes) {
    const auto held = held_.find(id);
    if (held == held_.end()) return ERROR_INVALID_PARAMETER;
    FILE_BASIC_INFORMATION information{};
    information.CreationTime.QuadPart = static_cast<LONGLONG>(created);
    information.LastAccessTime.QuadPart = static_cast<LONGLONG>(accessed);
    information.LastWriteTime.QuadPart = static_cast<LONGLONG>(written);
    information.FileAttributes = attributes;
    return SetBasicInformation(held->second.file, information);
}

WinError RealCheckWindows::ReleaseHeld(std::uint32_t id) {
    return held_.erase(id) == 1 ? 0 : static_cast<WinError>(ERROR_INVALID_PARAMETER);
}

WinError RealCheckWindows::RemoveHeldFile(std::uint32_t id) {
    const auto held = held_.find(id);
    if (held == held_.end()) return ERROR_INVALID_PARAMETER;
    // Through the handle where it may remove the file (HoldExistingFile's, which shares nothing);
    // one that lets others read it, as HoldNewFile's, may not, or they could not: then by its path,
    // never what a link there leads to.
    if (held->second.removable) {
        const WinError marked = MarkForRemoval(held->second.file);
        held_.erase(held);
        return marked;
    }
    const std::string path = held->second.path;
    held_.erase(held);
    return RemoveAtPath(path, false);
}

WinError RealCheckWindows::CreateFolder(const std::string& path) {
    return ::CreateDirectoryA(path.c_str(), nullptr) ? 0 : ::GetLastError();
}

Answer<std::vector<FolderEntry>> RealCheckWindows::ListFolder(const std::string& path) {
    Answer<std::vector<FolderEntry>> listed;
    WIN32_FIND_DATAA found;
    const SearchHandle search(::FindFirstFileA((WithBackslash(path) + "*").c_str(), &found));
    if (!search.IsValid()) return {{}, ::GetLastError()};
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        DWORD attributes = found.dwFileAttributes;
        const KernelHandle entry = Open(WithBackslash(path) + name, FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
        if (!entry.IsValid() || !AtItsPath(entry, WithBackslash(path) + name)) {
            attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        }
        listed.value.push_back({name, attributes});
    } while (::FindNextFileA(search.Get(), &found));
    const DWORD ended = ::GetLastError();
    if (ended != ERROR_NO_MORE_FILES) return {{}, ended};
    return listed;
}

WinError RealCheckWindows::RemoveEmptyFolder(const std::string& path) {
    return RemoveAtPath(path, true);
}

Answer<std::string> RealCheckWindows::TempFolder() {
    char path[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathA(sizeof path, path);
    if (length == 0) return {std::string(), ::GetLastError()};
    if (length >= sizeof path) return {std::string(), ERROR_FILENAME_EXCED_RANGE};
    // In its long form: TEMP often names it in the short one (C:\DOCUME~1\...), and Windows gives
    // a process's path in the long one.
    char longPath[MAX_PATH * 2] = {};
    const DWORD longLength = ::GetLongPathNameA(path, longPath, sizeof longPath);
    if (longLength == 0) return {std::string(), ::GetLastError()};
    if (longLength >= sizeof longPath) return {std::string(), ERROR_FILENAME_EXCED_RANGE};
    return {WithBackslash(std::string(longPath, longLength)), 0};
}

Answer<std::string> RealCheckWindows::FullPath(const std::string& path) {
    char full[MAX_PATH * 2] = {};
    const DWORD length = ::GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0) return {std::string(), ::GetLastError()};
    if (length >= sizeof full) return {std::string(), ERROR_FILENAME_EXCED_RANGE};
    return {std::string(full, length), 0};
}

Answer<std::string> RealCheckWindows::ProgramPath() {
    char path[MAX_PATH * 2] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0) return {std::string(), ::GetLastError()};
    // A path that filled the buffer was cut short.
    if (length >= sizeof path) return {std::string(), ERROR_INSUFFICIENT_BUFFER};
    return {std::string(path, length), 0};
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
