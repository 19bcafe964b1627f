#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/check_windows.h"
#include "sim/sim_machine.h"

// The programs that run on a simulated machine, each step on its clock: what they do (a script
// per program file), the one debugger that may hold each, the jobs Windows ends with their last
// handle, and the windows they show. Windows' rules hold here as launchcheck meets them: a
// debugged program stops at each event until it is continued, an exception continued as handled
// comes again unless it was a breakpoint, an ended program that is debugged is held, with its
// file, until its end is continued, and a program started by one in a job is in that job.
class SimulatedPrograms {
public:
    // How a program was started.
    struct Start {
        std::uint32_t pid = 0;
        std::string path;
        std::string commandLine;
        std::string folder;                // its current folder
        std::optional<std::uint32_t> show;  // the window state it was given, if any
    };

    class Context;

    // One step of a program.
    struct Step {
        enum class Kind {
            act,        // does something at once (act)
            sleep,      // waits ms
            busy,       // works ms, using that much processor time
            output,     // hands text to the debug output
            raise,      // raises an exception (code)
            box,        // shows a modal box (text as caption, detail as message) that a person
                        // closes ms later; kForever: never
            window,     // makes a window (text as caption, detail as its class, with message,
                        // buttons, hidden and size below) and goes on
            waitWhile,  // looks every ms until condition() is false
            exit,       // ends with code
        };
        Kind kind = Kind::act;
        std::uint32_t ms = 0;
        std::string text;
        std::string detail;
        std::uint32_t code = 0;
        bool handledByProgram = false;  // raise: the program's own handler takes it
        bool breakpoint = false;        // raise: once continued, the program goes on after it
        std::function<void(Context&)> act;
        std::function<bool(Context&)> condition;
        // window: what it says, its buttons, whether it is made hidden, and its size.
        std::string message;
        std::vector<std::string> buttons;
        bool hidden = false;
        std::int32_t width = 400, height = 300;
        std::uint32_t madeForMs = 0;  // window: how long it is being made before it is as given
    };
    static constexpr std::uint32_t kForever = 0xFFFFFFFFu;

    // What a step's act or condition sees and may do.
    class Context {
    public:
        Context(SimulatedPrograms& programs, const Start& start) : programs_(programs), start_(start) {}
        const Start& start() const { return start_; }
        SimulatedMachine& machine() { return programs_.machine_; }
        // Files, with Windows' rules for sharing: 0 or Windows' error.
        std::uint32_t AppendFile(const std::string& path, const std::string& bytes);
        std::uint32_t WriteAtStart(const std::string& path, const std::string& bytes);
        std::optional<std::string> ReadFile(const std::string& path);
        bool Exists(const std::string& path);
        // Starts a program as WinExec and CreateProcess do (in this one's job, if any).
        std::uint32_t StartProgram(const std::string& path, const std::string& commandLine,
                                   std::optional<std::uint32_t> show);
        // Starts a program in a job of this one's that Windows ends with it, as its debugger.
        std::uint32_t StartTied(const std::string& path, const std::string& commandLine);
        void Then(Step step);  // runs next, before the rest of the program
        // Whether a debugger watches this program, as IsDebuggerPresent tells.
        bool Debugged() const;
        // Makes a folder this program's current one, as SetCurrentDirectory does.
        void SetCurrentFolder(const std::string& folder);

    private:
        SimulatedPrograms& programs_;
        const Start& start_;
    };

    using Program = std::function<std::deque<Step>(const Start&)>;

    struct Window {
        platform::TopWindow window;
        platform::DialogParts dialog;  // a box's
        std::uint64_t shownAtMs = 0;
        // Until this clock time the window is being made, as Windows makes a box: hidden, with no
        // caption, holding every button it might need.
        std::uint64_t madeUntilMs = 0;
    };

    explicit SimulatedPrograms(SimulatedMachine& machine) : machine_(machine) {}

    // The programs this machine can run, by the bytes of their files.
    std::map<std::string, Program> images;

    // Starts the program at a full path, by its parent: 0 and its pid, or Windows' error.
    platform::Answer<std::uint32_t> StartProgram(const std::string& path,
                                                 const std::string& commandLine,
                                                 std::uint32_t parentPid,
                                                 std::optional<std::uint32_t> show);

    // --- debugging --------------------------------------------------------------------------
    // Makes debugger the debugger of a program just started: its first events are its creation,
    // two libraries and the loader's breakpoint. killOnExit: it ends when its debugger does.
    void Debug(std::uint32_t pid, std::uint32_t debugger, bool killOnExit);
    // The first event held for a debugger, if one came; it stays held until continued.
    const platform::DebugEvent* HeldEvent(std::uint32_t debugger);
    // 0, or Windows' error where nothing is held.
    std::uint32_t Continue(std::uint32_t debugger, bool handled);
    // 0, or Windows' error; the program runs on without a debugger.
    std::uint32_t Detach(std::uint32_t debugger);
    std::uint32_t Debuggee(std::uint32_t debugger) const;

    // --- jobs -------------------------------------------------------------------------------
    // A job whose programs Windows ends when its owner ends; returns its number.
    int NewJob(std::uint32_t owner);
    void AddToJob(int job, std::uint32_t pid);
    int JobOf(std::uint32_t pid) const;

    // --- ending -----------------------------------------------------------------------------
    // Ends a program, as TerminateProcess does: 0, or Windows' error.
    std::uint32_t Terminate(std::uint32_t pid, std::uint32_t exitCode);
    // A program ends, however: what Windows does with what it held (its jobs, the programs it
    // debugged).
    void Ended(std::uint32_t pid);

    // --- the desktop ------------------------------------------------------------------------
    std::vector<Window> Windows() const;

    // Runs every program's steps that fall due up to that clock time, in the order of their
    // times, and leaves the clock there; stops early when until() becomes true.
    void RunUntil(std::uint64_t ms, const std::function<bool()>& until = nullptr);

    // The exit code of a program that ended, if it did.
    std::optional<std::uint32_t> ExitCode(std::uint32_t pid) const;

private:
    struct Running {
        Start start;
        std::deque<Step> steps;
        std::uint64_t dueMs = 0;
        bool held = false;  // at a debug event, until it is continued
        std::uint32_t debugger = 0;
        bool killOnExit = true;
        std::deque<platform::DebugEvent> events;  // for the debugger; the first one is held
        bool secondChance = false;  // the held exception came back from the program's handlers
        Step currentRaise;          // the exception held
        std::uint32_t faultsAgain = 0;  // times the held fault ran again, continued as handled
        std::vector<Window> windows;
        int job = 0;
        std::optional<std::uint32_t> exitCode;
        bool ended = false;
    };
    struct Job {
        std::uint32_t owner = 0;
        std::vector<std::uint32_t> members;
    };

    Running* Find(std::uint32_t pid);
    const Running* Find(std::uint32_t pid) const;
    void RunStep(Running& running);
    void Hold(Running& running, platform::DebugEvent event);
    void EndRunning(Running& running, std::uint32_t code, bool tellDebugger);

    SimulatedMachine& machine_;
    std::map<std::uint32_t, Running> running_;
    std::map<int, Job> jobs_;
    int nextJob_ = 1;
    std::uint64_t nextWindow_ = 0x10010;
};
