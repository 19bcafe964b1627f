// Loads "PSAPI.DLL" by its bare name, the way that searches the program's own directory first:
// the control that shows a planted library would be picked up.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return LoadLibraryA("PSAPI.DLL") != nullptr ? 0 : 1;
}
