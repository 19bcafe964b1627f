// Sets a string value in the registry, as "reg add KEY /v NAME /d DATA /f" does: the tests'
// settings of a prefix (the Windows version it reports, say).
//   set_value.exe KEY NAME DATA
// KEY begins with HKCU\ or HKLM\; an argument with a space is quoted, as on any command line.
// It ends with 0 once the value is written, else with 1 and the Windows error on its standard
// error.
// reg.exe is a console program, so Wine starts a console host beside it; this one is a window
// program that shows nothing and uses neither a console nor the desktop, which through an
// emulator makes a setting cost a quarter of what reg.exe costs.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Fail(const char* what, LONG error) {
    std::fprintf(stderr, "set_value: %s: error %ld\n", what, static_cast<long>(error));
    return 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (__argc != 4) return Fail("usage: set_value.exe KEY NAME DATA", ERROR_BAD_ARGUMENTS);
    const char* key = __argv[1];
    HKEY root = nullptr;
    if (std::strncmp(key, "HKCU\\", 5) == 0) {
        root = HKEY_CURRENT_USER;
    } else if (std::strncmp(key, "HKLM\\", 5) == 0) {
        root = HKEY_LOCAL_MACHINE;
    } else {
        return Fail("the key names neither HKCU nor HKLM", ERROR_BAD_ARGUMENTS);
    }
    HKEY opened = nullptr;
    LONG status = RegCreateKeyExA(root, key + 5, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_SET_VALUE, nullptr, &opened, nullptr);
    if (status != ERROR_SUCCESS) return Fail("RegCreateKeyExA", status);
    const char* data = __argv[3];
    status = RegSetValueExA(opened, __argv[2], 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                            static_cast<DWORD>(std::strlen(data) + 1));
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS) return Fail("RegSetValueExA", status);
    return 0;
}
