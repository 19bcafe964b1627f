#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/check_values.h"

// launchcheck's seam, its session: clocks, the console it prints to and the requests to stop that
// come through it, and the windows on the desktop.
namespace platform {

// What the console asked of this program.
enum class StopRequest {
    none,
    // Ctrl+C or Ctrl+Break: the program may take as long as it needs to end.
    interrupt,
    // The console is closing, the user logs off or Windows shuts down: Windows ends the program
    // at the latest about five seconds later (twenty at a shutdown), however far it got.
    closing,
};

// A top-level window, shown or hidden.
struct TopWindow {
    std::uint64_t id = 0;   // its handle
    std::uint32_t pid = 0;  // the process that made it
    std::string caption;
    std::string className;
    bool visible = true;              // shown on the desktop; a hidden one no person can see
    std::int32_t width = 0, height = 0;  // its size on the screen
};

// What a window says: the texts of its static controls and the captions of its buttons, in their
// order, those it shows (or would show, were it shown itself). A message box: its message, and
// "OK"; a wizard: its page's texts and Back, Next, Cancel.
struct DialogParts {
    std::string text;
    std::vector<std::string> buttons;
};

class SessionServices {
public:
    virtual ~SessionServices() = default;

    // A clock that only goes forward, in milliseconds, to the system clock's tick (about 16 ms).
    virtual std::uint64_t TickMs() = 0;
    // The system clock, on which Windows keeps file times.
    virtual FileTime SystemTime() = 0;
    // Local date and time, "2026-12-16 03:04:05".
    virtual std::string LocalTime() = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;

    // Windows' own text for an error code, in the language of the system ("Access is denied.");
    // empty where it has none.
    virtual std::string ErrorMessage(WinError error) = 0;

    // A line on the console's output or error stream.
    virtual void Out(const std::string& line) = 0;
    virtual void Err(const std::string& line) = 0;
    // The strongest request to stop that came since the program started.
    virtual StopRequest StopRequested() = 0;

    // The top-level windows of the desktop this program runs on, shown and hidden. Reading them
    // asks the programs that made them nothing.
    virtual std::vector<TopWindow> TopWindows() = 0;
    // What a window among them says; nothing for one without such controls, or gone.
    virtual DialogParts ReadDialog(std::uint64_t id) = 0;
};

}  // namespace platform
