#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/expectation.h"

// The Windows services launchcheck uses, behind one interface, as the launcher's are: the logic
// (tracing, the self-test, judging) never includes <windows.h>, and the tests drive it through a
// scripted stand-in.
namespace check {

// One event of the process being debugged, as far as the trace needs it.
struct DebugEvent {
    enum class Kind { outputString, exception, exitProcess, other };
    Kind kind = Kind::other;
    std::string text;           // outputString: the string the program handed out
    std::uint32_t code = 0;     // exception: its code; exitProcess: the exit code
    std::uint64_t address = 0;  // exception: where it happened
    bool firstChance = false;   // exception: the program's own handlers have not seen it yet
};

struct RunningProcess {
    std::string name;
    std::uint32_t pid = 0;
};

class CheckWindows {
public:
    virtual ~CheckWindows() = default;

    // Which Windows this is, from the kernel: not what a manifest or a shim makes the version
    // query tell.
    virtual MachineVersion ReadMachine() = 0;
    // Whether this program has the rights the launcher asks for: always before Vista; on Vista
    // and later, whether its token is elevated.
    virtual bool IsElevated() = 0;
    // Every process running now.
    virtual std::vector<RunningProcess> Processes() = 0;

    // A monotonic clock, in milliseconds.
    virtual std::uint64_t TickMs() = 0;
    // Local date and time, "2026-12-16 03:04:05".
    virtual std::string LocalTime() = 0;
    // Waits.
    virtual void Sleep(std::uint32_t milliseconds) = 0;

    // Starts a command line as a process that this program debugs (that process only, not the
    // ones it starts), in the given folder, or in this program's when empty; 0 on success, the
    // Windows error code otherwise.
    virtual std::uint32_t StartDebugged(const std::string& commandLine,
                                        const std::string& folder) = 0;
    // The next event of the debugged process, within the time given; false when none came.
    virtual bool NextDebugEvent(DebugEvent& event, std::uint32_t timeoutMs) = 0;
    // Lets the debugged process go on after an event: handled, or handed to its own handlers.
    virtual void ContinueDebugEvent(bool handled) = 0;
    // Stops debugging and leaves the process running; false where Windows cannot (2000).
    virtual bool Detach() = 0;
    // Ends the debugged process, or another by its identifier.
    virtual bool TerminateDebugged() = 0;
    virtual bool Terminate(std::uint32_t pid) = 0;
    // Whether someone asked this program to stop (Ctrl+C, Ctrl+Break, the console closing).
    virtual bool StopRequested() = 0;

    // Files, by full path. ReadFile gives none when the file cannot be read.
    virtual std::optional<std::string> ReadFile(const std::string& path) = 0;
    // Writes the whole file, or appends to it; false on failure.
    virtual bool WriteFile(const std::string& path, const std::string& bytes, bool append) = 0;
    virtual bool RemoveFile(const std::string& path) = 0;
    virtual bool FileExists(const std::string& path) = 0;
    // When a file was last written, in seconds on the system clock; none when it is not there.
    virtual std::optional<double> LastWriteSeconds(const std::string& path) = 0;
    // The system clock now, on the scale of LastWriteSeconds.
    virtual double NowSeconds() = 0;
    virtual bool CreateFolder(const std::string& path) = 0;
    // Removes a folder and everything in it.
    virtual bool RemoveFolder(const std::string& path) = 0;
    // The temporary folder and this program's own path.
    virtual std::string TempFolder() = 0;
    virtual std::string ProgramPath() = 0;
    // Writes the stand-in installer that this program carries to path; false on failure.
    virtual bool WriteStandInInstaller(const std::string& path) = 0;
    // The version a program's version resource gives ("1.4.0.0"); empty when it has none.
    virtual std::string FileVersion(const std::string& path) = 0;

    // Whether a window with this caption shows on the desktop now.
    virtual bool WindowShown(const std::string& caption) = 0;

    // The console.
    virtual void Out(const std::string& line) = 0;
    virtual void Err(const std::string& line) = 0;
};

}  // namespace check
