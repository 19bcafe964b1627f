#pragma once

#include <windows.h>

#include <cstdint>

// For the real Windows calls of launchcheck's seam: functions that not every Windows launchcheck
// runs on has, looked up where they are used through the type of their declaration in the
// headers, and Windows' time values as the seam gives them.
namespace platform {

// The function of that name in a loaded library (its handle), or nullptr.
template <typename Function>
Function LookupIn(void* module, const char* name) {
    if (module == nullptr) return nullptr;
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name)));
}

// The function of that name in a library this program has loaded already, or nullptr.
template <typename Function>
Function Lookup(const char* library, const char* name) {
    return LookupIn<Function>(::GetModuleHandleA(library), name);
}

inline std::uint64_t FromFileTime(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

inline FILETIME ToFileTime(std::uint64_t time) {
    FILETIME converted;
    converted.dwLowDateTime = static_cast<DWORD>(time & 0xFFFFFFFFu);
    converted.dwHighDateTime = static_cast<DWORD>(time >> 32);
    return converted;
}

}  // namespace platform
