// launchcheck's seam over the real Win32 API: clocks, the console, and the desktop's windows.
#include <windows.h>

#include "platform/real_check_windows.h"
#include "platform/win32_lookup.h"

namespace platform {
namespace {

// The strongest request to stop so far, set by the console's control handler.
volatile LONG g_stopRequest = static_cast<LONG>(StopRequest::none);

BOOL WINAPI OnConsoleControl(DWORD type) {
    const bool closing =
        type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT;
    const LONG request = static_cast<LONG>(closing ? StopRequest::closing : StopRequest::interrupt);
    if (request > g_stopRequest) InterlockedExchange(&g_stopRequest, request);
    // Windows ends the program as soon as the handler of a closing console, a log-off or a
    // shutdown returns: it returns never, and the main thread puts back what it changed and ends
    // the program (or Windows ends it when its time is up, and the next start puts back the rest).
    while (closing) ::Sleep(INFINITE);
    return TRUE;
}

// A number with leading zeros to digits, without the C runtime's printf family (which Windows' own
// C runtime lacks parts of on the oldest versions launchcheck runs on).
std::string Padded(unsigned value, std::size_t digits) {
    std::string text = std::to_string(value);
    return std::string(text.size() < digits ? digits - text.size() : 0, '0') + text;
}

void WriteLine(DWORD which, const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &written,
                nullptr);
}

std::string TextOf(HWND window) {
    char text[1024] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ClassOf(HWND window) {
    char name[256] = {};
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

// Whether a control shows when its top-level window does: it and every window between them have
// the style that shows them (a wizard keeps its other pages hidden).
bool ShowsWithItsWindow(HWND child) {
    for (HWND window = child; window != nullptr; window = ::GetParent(window)) {
        const LONG style = ::GetWindowLongA(window, GWL_STYLE);
        if ((style & WS_CHILD) == 0) return true;  // the top-level window itself
        if ((style & WS_VISIBLE) == 0) return false;
    }
    return true;
}

// A window's static texts and its buttons, in their order. A group box is a button only by
// class: its caption is text. A static that shows a picture has no text to read (a dialog made
// from a template gives it the picture's resource number as its "text").
BOOL CALLBACK ReadDialogPart(HWND child, LPARAM found) {
    DialogParts& dialog = *reinterpret_cast<DialogParts*>(found);
    if (!ShowsWithItsWindow(child)) return TRUE;
    const std::string kind = ClassOf(child);
    const LONG style = ::GetWindowLongA(child, GWL_STYLE);
    const bool button = lstrcmpiA(kind.c_str(), "Button") == 0;
    const bool groupBox = button && (style & BS_TYPEMASK) == BS_GROUPBOX;
    if (button && !groupBox) {
        dialog.buttons.push_back(TextOf(child));
        return TRUE;
    }
    const LONG picture = style & SS_TYPEMASK;
    if (groupBox || (lstrcmpiA(kind.c_str(), "Static") == 0 && picture != SS_ICON &&
                     picture != SS_BITMAP && picture != SS_ENHMETAFILE)) {
        const std::string text = TextOf(child);
        if (!text.empty()) dialog.text += (dialog.text.empty() ? "" : "\n") + text;
    }
    return TRUE;
}

BOOL CALLBACK ReadTopWindow(HWND handle, LPARAM found) {
    TopWindow window;
    window.visible = ::IsWindowVisible(handle) != FALSE;
    RECT area;
    if (::GetWindowRect(handle, &area)) {
        window.width = area.right - area.left;
        window.height = area.bottom - area.top;
    }
    window.id = reinterpret_cast<std::uintptr_t>(handle);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(handle, &pid);
    window.pid = pid;
    window.caption = TextOf(handle);
    window.className = ClassOf(handle);
    reinterpret_cast<std::vector<TopWindow>*>(found)->push_back(window);
    return TRUE;
}

}  // namespace

RealCheckWindows::RealCheckWindows() { ::SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

std::uint64_t RealCheckWindows::TickMs() {
    // GetTickCount64 is Vista's: the 32-bit count is widened here across its wrap.
    const DWORD tick = ::GetTickCount();
    if (tick < lastTick_) tickHigh_ += 0x100000000ull;
    lastTick_ = tick;
    return tickHigh_ + tick;
}

FileTime RealCheckWindows::SystemTime() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    return FromFileTime(now);
}

std::string RealCheckWindows::LocalTime() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return Padded(now.wYear, 4) + "-" + Padded(now.wMonth, 2) + "-" + Padded(now.wDay, 2) + " " +
           Padded(now.wHour, 2) + ":" + Padded(now.wMinute, 2) + ":" + Padded(now.wSecond, 2);
}

void RealCheckWindows::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

std::string RealCheckWindows::ErrorMessage(WinError error) {
    char text[1024] = {};
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                         0, text, sizeof text, nullptr);
    return std::string(text, length < sizeof text ? length : 0);
}

void RealCheckWindows::Out(const std::string& line) { WriteLine(STD_OUTPUT_HANDLE, line); }

void RealCheckWindows::Err(const std::string& line) { WriteLine(STD_ERROR_HANDLE, line); }

StopRequest RealCheckWindows::StopRequested() {
    return static_cast<StopRequest>(g_stopRequest);
}

std::vector<TopWindow> RealCheckWindows::TopWindows() {
    std::vector<TopWindow> found;
    ::EnumWindows(ReadTopWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

DialogParts RealCheckWindows::ReadDialog(std::uint64_t id) {
    DialogParts dialog;
    const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id));
    if (::IsWindow(window)) ::EnumChildWindows(window, ReadDialogPart, reinterpret_cast<LPARAM>(&dialog));
    return dialog;
}

}  // namespace platform
