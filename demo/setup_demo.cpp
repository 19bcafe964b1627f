// A stand-in installer for demos and tests, placed beside the launcher as "Setup.exe".
//
// Every start appends its command line, its own path, its current directory, the window state it
// was asked to show its window in ("show window", or "none" when it was asked for none) and its
// process identifier to "setup-log.txt" beside itself.
// When "chain.txt" lies beside it, holding a number of milliseconds, it first copies itself to
// "setup-helper.tmp", starts that copy and ends at once; the copy lives that long and then
// creates "helper-done.txt", the way real installers hand over to a helper in a temporary file.
// A line "N NAME" of chain.txt hands over to a copy named NAME instead, and each line to one
// helper of its own, in order: an installer whose last step runs in a program of another name.
// Started with "--sleep N" it only lives N milliseconds, under whatever name it was given; started
// with "--until PATH" it lives until the file PATH exists. Given "--done" too, it then creates
// "helper-done.txt" beside itself as its last act.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPollMs = 50;

std::string OwnPath() {
    char path[MAX_PATH * 2] = {};
    GetModuleFileNameA(nullptr, path, sizeof path - 1);
    return path;
}

std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('\\') + 1); }

void AppendToFile(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// The helpers chain.txt names, a line each: a lifetime in milliseconds, and a name.
struct Helper {
    DWORD lifetimeMs = 0;
    std::string name;
};

std::vector<Helper> ReadChain(const std::string& path) {
    std::vector<Helper> helpers;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return helpers;
    char text[1024] = {};
    DWORD read = 0;
    ReadFile(file, text, sizeof text - 1, &read, nullptr);
    CloseHandle(file);
    const std::string lines = text;
    for (std::size_t at = 0; at < lines.size();) {
        std::size_t end = lines.find('\n', at);
        if (end == std::string::npos) end = lines.size();
        std::string line = lines.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] < '0' || line[0] > '9') continue;
        Helper helper;
        helper.lifetimeMs = static_cast<DWORD>(std::strtoul(line.c_str(), nullptr, 10));
        const std::size_t space = line.find(' ');
        helper.name = space == std::string::npos ? "setup-helper.tmp" : line.substr(space + 1);
        helpers.push_back(helper);
    }
    return helpers;
}

void StartHelper(const std::string& self, const std::string& directory, const Helper& named) {
    const std::string helper = directory + named.name;
    const DWORD lifetimeMs = named.lifetimeMs;
    CopyFileA(self.c_str(), helper.c_str(), FALSE);
    std::string commandLine =
        "\"" + helper + "\" --sleep " + std::to_string(lifetimeMs) + " --done";
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (CreateProcessA(helper.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                       directory.c_str(), &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::string commandLine = GetCommandLineA();
    const std::string self = OwnPath();
    const std::string directory = DirectoryOf(self);
    char current[MAX_PATH * 2] = {};
    GetCurrentDirectoryA(sizeof current - 1, current);
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    GetStartupInfoA(&startup);
    const std::string show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0
                                 ? std::to_string(startup.wShowWindow)
                                 : std::string("none");
    AppendToFile(directory + "setup-log.txt",
                 "command line: " + commandLine + "\r\npath: " + self +
                     "\r\ncurrent directory: " + current + "\r\nshow window: " + show +
                     "\r\nprocess id: " + std::to_string(GetCurrentProcessId()) + "\r\n");

    const std::size_t sleep = commandLine.find(" --sleep ");
    const std::size_t until = commandLine.find(" --until ");
    if (sleep != std::string::npos || until != std::string::npos) {
        if (sleep != std::string::npos) {
            Sleep(static_cast<DWORD>(std::strtoul(commandLine.c_str() + sleep + 9, nullptr, 10)));
        } else {
            const std::string path = commandLine.substr(until + 9, commandLine.find(' ', until + 9) -
                                                                        (until + 9));
            while (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(kPollMs);
        }
        if (commandLine.find(" --done") != std::string::npos) {
            AppendToFile(directory + "helper-done.txt", "done\r\n");
        }
        return 0;
    }

    for (const Helper& helper : ReadChain(directory + "chain.txt")) StartHelper(self, directory, helper);
    return 0;
}
