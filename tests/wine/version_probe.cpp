// Writes the version record this Windows reports, as "major minor product-type", to the file
// named on its command line: what the end-to-end matrix derives its expectations from.
#include <windows.h>

#include <cstdio>
#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    OSVERSIONINFOEXA info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return 1;
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%lu %lu %u",
                                     static_cast<unsigned long>(info.dwMajorVersion),
                                     static_cast<unsigned long>(info.dwMinorVersion),
                                     static_cast<unsigned>(info.wProductType));
    HANDLE file = CreateFileA(commandLine, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
    return 0;
}
