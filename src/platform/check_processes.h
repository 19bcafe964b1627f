#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/check_values.h"

// launchcheck's seam, its processes: which Windows this is, the process list, and the one program
// it debugs, with what Windows guarantees of each.
namespace platform {

// Which Windows this is, read from the kernel (not from what a program's manifest or a
// compatibility shim makes the version query tell).
struct MachineVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::uint8_t productType = 0;  // 1 workstation, 2 domain controller, 3 server
    bool wow64 = false;            // a 32-bit program here runs under WOW64
};

// One entry of the process list.
struct RunningProcess {
    std::uint32_t pid = 0;
    // The process that started it, as it was when it started: that one may have ended since, and
    // Windows may have given its identifier to a newer process.
    std::uint32_t parentPid = 0;
    std::string name;  // the program's file name, as the list gives it
};

// What Windows tells of one running process beyond the list.
struct ProcessDetails {
    WinError error = 0;   // why Windows would not tell (5: not this account's to ask; 87: gone)
    std::string path;     // the program's full path; empty where Windows does not give it
};

// One event of the program being debugged. Windows gives them in this order: the process's
// creation, the loading of its libraries, the loader's breakpoint (an exception, first chance),
// then what the program does (its debug output, its exceptions, a library it loads), and last its
// exit. Each event holds the program until it is continued.
struct DebugEvent {
    enum class Kind { createProcess, loadLibrary, outputString, exception, exitProcess, other };
    Kind kind = Kind::other;
    std::string text;           // outputString: the string the program handed out
    std::uint32_t code = 0;     // exception: its code; exitProcess: the exit code
    std::uint64_t address = 0;  // exception: where it happened
    // exception: the program's own handlers have not seen it yet. A first-chance exception
    // continued as not handled goes to them; one they do not handle comes back as second chance,
    // and that one continued as not handled ends the program with the exception's code.
    bool firstChance = false;
};

// How the life of a started program is tied to this one's.
enum class Tie {
    // It goes on alone when this program ends (a traced deployment must finish).
    none,
    // It ends when this program ends, however this one ends (killed too), and so does every
    // program it starts (in a job that Windows ends with its last handle).
    endsWithThisProgram,
};

// The job this program runs in, if any, as a deployment system's agent may start it in one.
struct OwnJob {
    bool inJob = false;
    // Whether a program this one starts may leave that job when asked to
    // (JOB_OBJECT_LIMIT_BREAKAWAY_OK).
    bool letsLeave = false;
};

struct Started {
    WinError error = 0;      // why it could not be started
    std::uint32_t pid = 0;
    // With Tie::endsWithThisProgram: 0 when what it starts is tied to this program too; otherwise
    // why Windows refused the job (this program runs in a job that lets nothing break away, on
    // Windows before 8, where a program is in one job at most). The program itself still ends
    // with this one, as its debugger.
    WinError tieError = 0;
};

class ProcessServices {
public:
    virtual ~ProcessServices() = default;

    virtual MachineVersion ReadMachine() = 0;
    // Whether this program's token is elevated. Windows before Vista has no elevation and refuses
    // the question (ERROR_INVALID_PARAMETER).
    virtual Answer<bool> IsElevated() = 0;
    // This program's own process identifier.
    virtual std::uint32_t ThisProcess() = 0;
    // The account this program runs as: its SID, "S-1-5-21-...".
    virtual Answer<std::string> AccountSid() = 0;
    // Every process running now, this program among them.
    virtual Answer<std::vector<RunningProcess>> Processes() = 0;
    virtual ProcessDetails Details(std::uint32_t pid) = 0;
    // The processor time (user and kernel, in the units of FileTime) the threads that run now of
    // each of these processes have used, for those Windows tells of: what a watch compares from
    // look to look. It grows by whole clock ticks (about 16 ms), and not at all while every
    // thread of the process waits.
    virtual Answer<std::map<std::uint32_t, FileTime>> ProcessorTimes(
        const std::vector<std::uint32_t>& pids) = 0;

    // The job this program runs in (Windows without IsProcessInJob, 2000: none told).
    virtual Answer<OwnJob> ThisProgramsJob() = 0;
    // Starts a program by its full path with a command line (whose first word names it, as a
    // program reads it) as the one program this one debugs: not the programs it starts, which see
    // no debugger. It runs in this program's current folder; with leaveOwnJob, outside the job
    // this program runs in (CREATE_BREAKAWAY_FROM_JOB), which fails where that job forbids it.
    virtual Started StartDebugged(const std::string& program, const std::string& commandLine,
                                  Tie tie, bool leaveOwnJob) = 0;
    // The next event of the debugged program, within the time given; false when none came.
    virtual bool NextDebugEvent(DebugEvent& event, std::uint32_t timeoutMs) = 0;
    // Lets the debugged program go on after its event: handled, or handed to its own handlers.
    virtual WinError ContinueDebugEvent(bool handled) = 0;
    // Stops debugging, with no event held, and leaves the program running (XP and later; 2000
    // has no way to: kErrorProcNotFound).
    virtual WinError Detach() = 0;
    // Ends the debugged program. Windows still gives its exit as an event, and holds the program,
    // its file among them, until that event is continued.
    virtual WinError TerminateDebugged() = 0;
    // Ends another program, by its identifier.
    virtual WinError Terminate(std::uint32_t pid) = 0;
};

}  // namespace platform
