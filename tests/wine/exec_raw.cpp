// Starts the rest of its own command line, byte for byte, as another program's command line,
// waits for it and ends with its exit code: the way a deployment system starts a program through
// an unquoted path that contains a space. The program is found as Windows finds it, by trying
// the line up to each space in turn; it is named to CreateProcessA separately, because Wine
// would otherwise put quotes around a found name that contains a space.
#include <windows.h>

#include <string>

namespace {

std::string FindProgram(const std::string& commandLine) {
    for (std::size_t end = commandLine.find(' '); ; end = commandLine.find(' ', end + 1)) {
        const std::string candidate = commandLine.substr(0, end);
        const DWORD attributes = GetFileAttributesA(candidate.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return candidate;
        }
        if (end == std::string::npos) return std::string();
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR rest, int) {
    std::string commandLine = rest;
    const std::string program = FindProgram(commandLine);
    if (program.empty()) return 254;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        return 255;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 255;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
