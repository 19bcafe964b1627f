// Clicks the OK button of a message box, as a person would, and tells which buttons it has:
//   press_ok.exe CAPTION
// It waits for the box of that caption to show (up to a minute), prints one line for each button it
// shows ("button: OK"), then clicks OK. It ends with 1 when no such box shows, with 2 when the box
// has no OK button. The box is closed through Windows itself, not through a key sent to the
// display: Wine drops a key that reaches a box before it has made the box its active window.
// Like a person, it lets the box be seen a moment before it clicks: a program that watches the
// desktop for the box (launchcheck looks ten times a second) must be able to see it.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kPolls = 600;
constexpr DWORD kPollMs = 100;
constexpr DWORD kReactionMs = 500;

BOOL CALLBACK PrintButton(HWND child, LPARAM) {
    char kind[32] = {};
    GetClassNameA(child, kind, sizeof kind);
    if (lstrcmpiA(kind, "Button") == 0 && IsWindowVisible(child)) {
        char text[64] = {};
        GetWindowTextA(child, text, sizeof text);
        std::printf("button: %s\n", text);
    }
    return TRUE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int) {
    // A caption with a space comes quoted, as Wine quotes such an argument of a Unix program.
    std::string caption = arguments;
    if (caption.size() >= 2 && caption.front() == '"' && caption.back() == '"') {
        caption = caption.substr(1, caption.size() - 2);
    }
    // Message boxes are dialogs, of the dialog class. A box is found as soon as it is made, and
    // shows its buttons only once it shows itself: it is taken then.
    HWND box = nullptr;
    for (int poll = 0; poll < kPolls && box == nullptr; ++poll) {
        box = FindWindowA("#32770", caption.c_str());
        if (box != nullptr && !IsWindowVisible(box)) box = nullptr;
        if (box == nullptr) Sleep(kPollMs);
    }
    if (box == nullptr) return 1;
    Sleep(kReactionMs);
    EnumChildWindows(box, PrintButton, 0);
    std::fflush(stdout);
    HWND ok = GetDlgItem(box, IDOK);
    if (ok == nullptr) return 2;
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    return 0;
}
