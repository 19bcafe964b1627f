// A library named like the process-status library, planted beside a program to see whether the
// program loads it. Loading it leaves "C:\planted-psapi-loaded.txt" behind, naming the program.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        HANDLE file = CreateFileA("C:\\planted-psapi-loaded.txt", GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            const char* commandLine = GetCommandLineA();
            DWORD written = 0;
            WriteFile(file, commandLine, static_cast<DWORD>(lstrlenA(commandLine)), &written, nullptr);
            CloseHandle(file);
        }
    }
    return TRUE;
}
