// An installer that shows its wizard although it was started hidden, and waits for a person, as
// some installer engines do when they ignore the silent switches they are given: placed beside
// the launcher as Setup.exe, it shows a box captioned "Demo Setup" and ends once it is closed.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    MessageBoxA(nullptr, "Click OK to install the demo.", "Demo Setup", MB_OK);
    return 0;
}
