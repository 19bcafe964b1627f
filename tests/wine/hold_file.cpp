// Holds a file open for writing without sharing for a number of milliseconds:
//   hold_file.exe MILLISECONDS PATH
// It creates "PATH.held" once the file is held, so that a test knows when to go on.
#include <windows.h>

#include <cstdlib>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int) {
    char* path = nullptr;
    const unsigned long milliseconds = std::strtoul(arguments, &path, 10);
    while (*path == ' ') ++path;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    const std::string flag = std::string(path) + ".held";
    CloseHandle(CreateFileA(flag.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    Sleep(milliseconds);
    CloseHandle(file);
    return 0;
}
