// The tests' starter: every Windows program the tests run goes through it, so that its exit code
// is read on the Windows side, whole, and not only the low 8 bits that reach a Unix parent.
//
//   exec_raw.exe RESULT COMMAND-LINE
//
// It starts COMMAND-LINE, the rest of its own command line byte for byte, the way a deployment
// system starts a program: without a current directory of its own, so the program inherits the
// starter's, with the starter's standard handles, and a console program (launchcheck) with a
// console that shows no window, as a deployment system's service starts one where nobody sits.
// It waits for the program and writes "exit code: XXXXXXXX" (hex) to the file RESULT (a path
// without spaces), or "not started: error N" when the start failed; it then ends with the same
// exit code. With LAUNCH_LIMITED_TOKEN=1 in its environment it starts the program with the
// limited token linked to its own (an administrator's), as a prompt that is not elevated runs a
// program on Vista and later.
//
// The program is found as Windows finds it in an unquoted path, by trying the line up to each
// space in turn, and is then named to CreateProcessA separately, because Wine would otherwise
// put quotes around a found name that contains a space. A line that names no file (such as
// "reg add ...") is left to CreateProcessA's own search.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr DWORD kNotStarted = 255;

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

void WriteResult(const std::string& path, const char* text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int) {
    const std::string all = arguments;
    const std::size_t space = all.find(' ');
    if (space == std::string::npos) return static_cast<int>(kNotStarted);
    const std::string result = all.substr(0, space);
    std::string commandLine = all.substr(space + 1);
    const std::string program = FindProgram(commandLine);

    // The program writes to the starter's own standard output and error, which Wine took from
    // the test's files; a console program would otherwise write to a console of its own. That
    // console has no window (a window program ignores the flag): a console window would need
    // Wine's desktop, whose start cost about a second of processor time per run through an
    // emulator, for a window nobody looks at.
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    char text[64];
    char limited[8] = {};
    HANDLE token = nullptr;
    if (GetEnvironmentVariableA("LAUNCH_LIMITED_TOKEN", limited, sizeof limited) == 1 &&
        limited[0] == '1') {
        HANDLE own = nullptr;
        TOKEN_LINKED_TOKEN linked = {};
        DWORD size = 0;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own) ||
            !GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size)) {
            std::snprintf(text, sizeof text, "not started: no limited token, error %lu",
                          GetLastError());
            WriteResult(result, text);
            return static_cast<int>(kNotStarted);
        }
        CloseHandle(own);
        token = linked.LinkedToken;
    }
    const BOOL started =
        token != nullptr
            ? CreateProcessAsUserA(token, program.empty() ? nullptr : program.c_str(),
                                   &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                   nullptr, nullptr, &startup, &process)
            : CreateProcessA(program.empty() ? nullptr : program.c_str(), &commandLine[0], nullptr,
                             nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                             &process);
    if (token != nullptr) CloseHandle(token);
    if (!started) {
        std::snprintf(text, sizeof text, "not started: error %lu", GetLastError());
        WriteResult(result, text);
        return static_cast<int>(kNotStarted);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = kNotStarted;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::snprintf(text, sizeof text, "exit code: %08lx", static_cast<unsigned long>(code));
    WriteResult(result, text);
    return static_cast<int>(code);
}
