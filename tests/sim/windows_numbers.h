#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

// Windows' own numbers and name rules as the simulation answers and checks with them. The
// simulation keeps them apart from the product's, so that a wrong number in the product meets
// Windows' own here.
namespace win {

// Error codes.
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t kErrorNoMoreFiles = 18;
inline constexpr std::uint32_t kErrorWriteFault = 29;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorFileExists = 80;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorModNotFound = 126;
inline constexpr std::uint32_t kErrorProcNotFound = 127;
inline constexpr std::uint32_t kErrorDirNotEmpty = 145;
inline constexpr std::uint32_t kErrorAlreadyExists = 183;
inline constexpr std::uint32_t kErrorBadExeFormat = 193;
inline constexpr std::uint32_t kErrorDirectoryName = 267;
inline constexpr std::uint32_t kErrorPartialCopy = 299;

// File rights, generic and specific, as Windows maps the generic ones for files.
inline constexpr std::uint32_t kGenericRead = 0x80000000;
inline constexpr std::uint32_t kGenericWrite = 0x40000000;
inline constexpr std::uint32_t kGenericExecute = 0x20000000;
inline constexpr std::uint32_t kGenericAll = 0x10000000;
inline constexpr std::uint32_t kFileReadData = 0x0001;
inline constexpr std::uint32_t kFileWriteData = 0x0002;
inline constexpr std::uint32_t kFileAppendData = 0x0004;
inline constexpr std::uint32_t kFileReadEa = 0x0008;
inline constexpr std::uint32_t kFileWriteEa = 0x0010;
inline constexpr std::uint32_t kFileExecute = 0x0020;
inline constexpr std::uint32_t kFileReadAttributes = 0x0080;
inline constexpr std::uint32_t kFileWriteAttributes = 0x0100;
inline constexpr std::uint32_t kDelete = 0x00010000;
inline constexpr std::uint32_t kReadControl = 0x00020000;
inline constexpr std::uint32_t kSynchronize = 0x00100000;
inline constexpr std::uint32_t kFileGenericRead =
    kReadControl | kFileReadData | kFileReadAttributes | kFileReadEa | kSynchronize;
inline constexpr std::uint32_t kFileGenericWrite = kReadControl | kFileWriteData |
                                                   kFileAppendData | kFileWriteEa |
                                                   kFileWriteAttributes | kSynchronize;
inline constexpr std::uint32_t kFileGenericExecute =
    kReadControl | kFileReadAttributes | kFileExecute | kSynchronize;
inline constexpr std::uint32_t kFileAllAccess = 0x001F01FF;

// Sharing, and what an open does where the file is or is not there.
inline constexpr std::uint32_t kShareRead = 0x0001;
inline constexpr std::uint32_t kShareWrite = 0x0002;
inline constexpr std::uint32_t kShareDelete = 0x0004;
inline constexpr std::uint32_t kCreateNew = 1;
inline constexpr std::uint32_t kCreateAlways = 2;
inline constexpr std::uint32_t kOpenExisting = 3;
inline constexpr std::uint32_t kOpenAlways = 4;
inline constexpr std::uint32_t kTruncateExisting = 5;

// Names compare whatever the case of their ASCII letters.
inline std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    return text;
}

// What comes before a path's last backslash, and after it.
inline std::string ParentKey(const std::string& key) {
    const std::size_t backslash = key.rfind('\\');
    return backslash == std::string::npos ? std::string() : key.substr(0, backslash);
}

inline std::string BaseName(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

}  // namespace win
