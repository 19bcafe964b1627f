// An installer that shows its wizard although it was started hidden, and waits for a person, as
// some installer engines do when they ignore the silent switches they are given: placed beside
// the launcher as Setup.exe, it shows a box captioned "Demo Setup" and ends once it is closed.
//
// With a file hidden-wizard.txt beside it, it is an engine that honours the hidden start instead:
// its wizard, "Demo Setup Wizard", with a text and the buttons Install and Cancel (and a page not
// shown now, whose text and Back button are no part of what it says), takes the show
// mode it was started with (hidden, from the launcher), beside the engine's own window of no size
// and no controls that it shows; it ends once the wizard is closed, or after the seconds the file
// gives.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

constexpr char kWizardClass[] = "DemoWizard";
constexpr char kEngineClass[] = "DemoEngine";

LRESULT CALLBACK WizardProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

std::string Beside(const char* name) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder = path;
    return folder.substr(0, folder.rfind('\\') + 1) + name;
}

int HiddenWizard(DWORD lifetimeMs, HINSTANCE instance, int show) {
    WNDCLASSA kind = {};
    kind.lpfnWndProc = WizardProcedure;
    kind.hInstance = instance;
    kind.lpszClassName = kWizardClass;
    RegisterClassA(&kind);
    kind.lpfnWndProc = DefWindowProcA;
    kind.lpszClassName = kEngineClass;
    RegisterClassA(&kind);
    HWND wizard = CreateWindowExA(0, kWizardClass, "Demo Setup Wizard", WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 420, 300, nullptr, nullptr,
                                  instance, nullptr);
    CreateWindowExA(0, "STATIC", "Click Install to continue with the installation.",
                    WS_CHILD | WS_VISIBLE, 20, 20, 360, 40, wizard, nullptr, instance, nullptr);
    CreateWindowExA(0, "BUTTON", "&Install", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 200, 200,
                    80, 28, wizard, nullptr, instance, nullptr);
    CreateWindowExA(0, "BUTTON", "Cancel", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 300, 200, 80, 28,
                    wizard, nullptr, instance, nullptr);
    // A page of the wizard that is not shown now: its controls show only with it.
    HWND page = CreateWindowExA(0, "STATIC", "", WS_CHILD, 10, 70, 380, 120, wizard, nullptr,
                                instance, nullptr);
    CreateWindowExA(0, "STATIC", "Choose the components to install.", WS_CHILD | WS_VISIBLE, 10,
                    10, 300, 20, page, nullptr, instance, nullptr);
    CreateWindowExA(0, "BUTTON", "< &Back", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 60, 80, 28,
                    page, nullptr, instance, nullptr);
    HWND engine = CreateWindowExA(0, kEngineClass, "Demo Setup", WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, instance, nullptr);
    // The wizard takes the mode the program was started with: hidden, from the launcher.
    ShowWindow(wizard, show);
    ShowWindow(engine, SW_SHOWNA);
    SetTimer(wizard, 1, lifetimeMs, nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER) DestroyWindow(wizard);
        DispatchMessageA(&message);
    }
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    const HANDLE mode = CreateFileA(Beside("hidden-wizard.txt").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (mode != INVALID_HANDLE_VALUE) {
        char seconds[16] = {};
        DWORD read = 0;
        ReadFile(mode, seconds, sizeof seconds - 1, &read, nullptr);
        CloseHandle(mode);
        return HiddenWizard(static_cast<DWORD>(std::strtoul(seconds, nullptr, 10)) * 1000, instance,
                            show);
    }
    MessageBoxA(nullptr, "Click OK to install the demo.", "Demo Setup", MB_OK);
    return 0;
}
