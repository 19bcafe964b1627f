// The small application that the demo's installer installs: it only says what it is.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    MessageBoxA(nullptr, "The demo application installed through launch.exe.", "Launch Demo App",
                MB_OK);
    return 0;
}
