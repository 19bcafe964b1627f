// Holds a file open for writing until another file appears:
//   hold_file.exe RELEASE PATH [read]
// without sharing, or letting others read it ("read"), as a program that writes a log holds it.
// It creates "PATH.held" once the file is held, so that a test knows when to go on, and lets the
// file go once RELEASE exists, so that the test decides how long it is held.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int) {
    const std::string line = arguments;
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) return 2;
    const std::string release = line.substr(0, space);
    std::string path = line.substr(space + 1);
    DWORD share = 0;
    const std::size_t option = path.find(' ');
    if (option != std::string::npos) {
        if (path.substr(option + 1) != "read") return 2;
        share = FILE_SHARE_READ;
        path.resize(option);
    }
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    const std::string flag = path + ".held";
    CloseHandle(CreateFileA(flag.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    while (GetFileAttributesA(release.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(50);
    CloseHandle(file);
    return 0;
}
