#pragma once

#include <cstdint>

// What every part of launchcheck's seam hands back: an answer with the Windows error code of a
// call that failed, and times on the system clock.
namespace platform {

// A Windows error code as GetLastError gives it; 0 is success.
using WinError = std::uint32_t;

inline constexpr WinError kErrorFileNotFound = 2;
inline constexpr WinError kErrorPathNotFound = 3;
inline constexpr WinError kErrorAccessDenied = 5;
inline constexpr WinError kErrorSharingViolation = 32;
inline constexpr WinError kErrorFileExists = 80;
inline constexpr WinError kErrorFileTooLarge = 223;
inline constexpr WinError kErrorInvalidParameter = 87;
inline constexpr WinError kErrorProcNotFound = 127;
inline constexpr WinError kErrorDirNotEmpty = 145;
inline constexpr WinError kErrorBadExeFormat = 193;
inline constexpr WinError kErrorElevationRequired = 740;

// What a Windows call gave: its value, or, when it failed, the error code and no value.
template <typename T>
struct Answer {
    T value{};
    WinError error = 0;

    bool ok() const { return error == 0; }
};

// A time on the system clock in the units Windows keeps file times in: 100 ns since 1601 UTC.
// A file's times and SystemTime() are on this one clock.
using FileTime = std::uint64_t;

inline constexpr FileTime kFileTimePerSecond = 10000000;

// The seconds from one time on the system clock to a later one (negative when it is earlier).
inline double SecondsBetween(FileTime from, FileTime to) {
    return to >= from ? static_cast<double>(to - from) / kFileTimePerSecond
                      : -static_cast<double>(from - to) / kFileTimePerSecond;
}

}  // namespace platform
