/*
 * Answers the Windows calls of one program under test out of a simulated machine, so a test can
 * script refusals, a sudden end and the passing of time. A call first goes through Act, which
 * records it and may refuse it or kill the program there; what remains is done on machine_ (files,
 * processes, clock) or on programs_ (started programs, debug events, jobs, windows). Waiting calls
 * share RunUntil, which lets the other programs run and ends this one when its time has come.
 * Files kept open between calls live in held_ under ids of their own, and Exit closes what is left
 * there before the process ends.
 */
#include "sim/simulated_check_windows.h"

#include <algorithm>
#include <stdexcept>

#include "sim/windows_numbers.h"

using namespace win;

namespace {

using platform::WinError;

constexpr WinError kErrorNotReached = 1;  // what a call of a dead program "answers"
// Bits outside this set, such as the directory bit, are turned away by both attribute setters
// below: SetFileAttributes throws, SetHeldTimesAndAttributes answers with an error.
constexpr std::uint32_t kKnownAttributes =
    SimulatedMachine::kReadOnly | SimulatedMachine::kHidden | SimulatedMachine::kSystem |
    SimulatedMachine::kArchive | SimulatedMachine::kNormal;
// The tick count does not start at 0 on a machine that has run a while.
constexpr std::uint64_t kTickAtClockStart = 3600000;
// Windows 8 is 6.2: from it on, a program may be in more than one job.
constexpr std::uint32_t kNestedJobsMajor = 6, kNestedJobsMinor = 2;

// Pads to two digits: 7 gives "07" and 59 gives "59".
std::string Two(unsigned value) { return (value < 10 ? "0" : "") + std::to_string(value); }

}  // namespace

SimulatedCheckWindows::SimulatedCheckWindows(SimulatedMachine& machine,
                                             SimulatedPrograms& programs, std::string programPath)
    : machine_(machine), programs_(programs), programPath_(std::move(programPath)) {
    // The process is listed under the part of the path after the last backslash. A path without
    // one gives npos, and npos + 1 is 0, so the whole path becomes the name. The pid kept here
    // later names this program as parent, as debugger and as owner of jobs.
    SimulatedMachine::Process& self =
        machine_.AddProcess(programPath_.substr(programPath_.rfind('\\') + 1));
    self.path = programPath_;
    ownPid_ = self.pid;
}

// Returns true when the program is already dead: the caller must then return without touching the
// machine. On false the call goes on, and refused holds 0 or the error the test injected. The
// order matters: the act is recorded even for a dead program, then killBefore may end the program,
// and refuse is asked last. A kill leaves through the exception thrown by Die, so the act's effect
// does not happen. Without a refused pointer the refuse hook is not asked, so such a call cannot
// be made to fail.
bool SimulatedCheckWindows::Act(const std::string& what, WinError* refused) {
    acts.push_back(what);
    if (!killed_ && !exited_ && killBefore && killBefore(what)) Die();
    if (killed_ || exited_) {
        if (refused != nullptr) *refused = kErrorNotReached;
        return true;
    }
    if (refused != nullptr) *refused = refuse ? refuse(what) : 0;
    return false;
}

// Ends the program in the middle of a call. The exception is thrown last, when its handles are
// closed and its process is gone, so whoever catches Killed finds the machine as Windows would
// leave it. A second call returns quietly, so code that still makes calls while the exception
// unwinds does not throw again.
void SimulatedCheckWindows::Die() {
    if (killed_ || exited_) return;
    killed_ = true;
    Exit();
    throw Killed();
}

// Serves both a normal end and a kill, and runs once, because exited_ is set first. Clearing held_
// makes old ids unknown afterwards. The call to Ended is what ends the jobs this program owned and
// deals with the program it debugged.
void SimulatedCheckWindows::Exit() {
    if (exited_) return;
    exited_ = true;
    for (const auto& held : held_) machine_.Close(held.second);
    held_.clear();
    machine_.EndProcess(ownPid_);
    programs_.Ended(ownPid_);
}

void SimulatedCheckWindows::RunUntil(std::uint64_t ms, const std::function<bool()>& until) {
    // The target time is checked, not the present clock, and before any step runs. A wait of
    // 0xFFFFFFFF ms therefore throws at once, even if until() would soon have become true.
    if (ms > kClockLimitMs) {
        throw std::runtime_error("the simulated clock passed two hours: a wait that never ends");
    }
    // The program dies at the earlier of two times: killAtMs, or closeAtMs plus the grace a closed
    // program gets. With killAtMs 4000, closeAtMs 1000 and a grace of, say, 5000, the closing
    // would end it at 6000, so it dies at 4000.
    std::optional<std::uint64_t> deathAt = killAtMs;
    if (closeAtMs) {
        const std::uint64_t closed = *closeAtMs + kCloseGraceMs;
        deathAt = deathAt ? std::min(*deathAt, closed) : closed;
    }
    // A killed program makes no time pass: what it started goes on only as the next program
    // run on this machine lets the clock go on.
    if (killed_) return;
    // The wait is cut at the moment of death, but the other programs first run up to it. The max
    // keeps the clock from going back when that moment has already passed. If until() became true
    // by then, the caller gets its answer and the program lives on until a later wait reaches the
    // same deathAt.
    if (!exited_ && deathAt && *deathAt <= ms) {
        programs_.RunUntil(std::max(*deathAt, machine_.nowMs), until);
        if (until && until()) return;
        Die();
        return;
    }
    programs_.RunUntil(ms, until);
}

std::string SimulatedCheckWindows::Key(const std::string& path) const {
    return SimulatedMachine::FullKey(path, currentFolder);
}

// Opens a file in the name of this program, with the path taken against currentFolder. On success
// the caller owns the returned open: it must close it or put it in held_, where ReleaseHeld,
// RemoveHeldFile or Exit closes it.
SimulatedMachine::Opened SimulatedCheckWindows::Open(const std::string& path, std::uint32_t access,
                                                     std::uint32_t share,
                                                     std::uint32_t disposition,
                                                     bool openLinkItself) {
    return machine_.Open(Key(path), {access, share, disposition, openLinkItself}, programPath_);
}

platform::FileState SimulatedCheckWindows::HeldState(std::uint32_t open) {
    return StateOfKey(machine_.KeyOf(open));
}

// The key must belong to an existing file, since looking it up with [] would otherwise add an
// empty one. The setters below store Normal as 0, so 0 is turned back into Normal here. The
// reparse point bit is not read from the stored attributes but added when the file has a link
// target.
platform::FileState SimulatedCheckWindows::StateOfKey(const std::string& key) {
    platform::FileState state;
    const SimulatedMachine::File& file = machine_.files[key];
    state.attributes = file.attributes == 0 ? SimulatedMachine::kNormal : file.attributes;
    if (!file.linkTarget.empty()) state.attributes |= SimulatedMachine::kReparsePoint;
    state.links = static_cast<std::uint32_t>(machine_.LinksOf(key));
    state.size = file.bytes.size();
    state.created = file.created;
    state.accessed = file.accessed;
    state.written = file.written;
    return state;
}

// --- processes -----------------------------------------------------------------------------

platform::MachineVersion SimulatedCheckWindows::ReadMachine() {
    // No error can be passed back here, so this act can be recorded or used for a kill but not
    // refused. A dead program still gets the version.
    Act("ReadMachine");
    return version;
}

platform::Answer<bool> SimulatedCheckWindows::IsElevated() {
    WinError refused = 0;
    if (Act("IsElevated", &refused)) return {false, refused};
    // Elevation came with Windows Vista, which is 6.0, so a machine set to 5.1 answers with an
    // error whatever elevation holds.
    if (version.major < 6) return {false, platform::kErrorInvalidParameter};
    return elevation;
}

platform::Answer<std::string> SimulatedCheckWindows::AccountSid() {
    platform::Answer<std::string> told;
    // The form used by most calls below: Act returns true for a dead program, and a nonzero error
    // means the test refused the call. Both must be checked, because a refusal comes back as
    // false.
    if (Act("AccountSid", &told.error) || told.error != 0) return told;
    told.value = account;
    return told;
}

// Programs that may not be opened are listed here too; it is Details that answers access denied
// for them.
platform::Answer<std::vector<platform::RunningProcess>> SimulatedCheckWindows::Processes() {
    platform::Answer<std::vector<platform::RunningProcess>> list;
    if (Act("Processes", &list.error) || list.error != 0) return list;
    for (const SimulatedMachine::Process& process : machine_.LiveProcesses()) {
        list.value.push_back({process.pid, process.parentPid, process.name});
    }
    return list;
}

platform::ProcessDetails SimulatedCheckWindows::Details(std::uint32_t pid) {
    platform::ProcessDetails details;
    // The pid is part of the recorded act, so a test can refuse or kill at the look at one process
    // and let the others pass.
    if (Act("Details " + std::to_string(pid), &details.error) || details.error != 0) return details;
    const SimulatedMachine::Process* process = machine_.FindLive(pid);
    if (process == nullptr) {
        details.error = platform::kErrorInvalidParameter;
        return details;
    }
    if (!process->canOpen) {
        details.error = platform::kErrorAccessDenied;
        return details;
    }
    details.path = process->path;
    return details;
}

// A pid that has ended or may not be opened is left out of the map without an error, so callers
// must look for a missing entry and not take it for zero time. File times count units of 100 ns,
// 10,000 to the millisecond: 250 ms of work are told as 2,500,000.
platform::Answer<std::map<std::uint32_t, platform::FileTime>>
SimulatedCheckWindows::ProcessorTimes(const std::vector<std::uint32_t>& pids) {
    platform::Answer<std::map<std::uint32_t, platform::FileTime>> told;
    std::map<std::uint32_t, platform::FileTime>& times = told.value;
    if (Act("ProcessorTimes", &told.error) || told.error != 0) return told;
    for (const std::uint32_t pid : pids) {
        const SimulatedMachine::Process* process = machine_.FindLive(pid);
        if (process != nullptr && process->canOpen) {
            times[pid] = process->processorMs * SimulatedMachine::kFileTimePerMs;
        }
    }
    return told;
}

platform::Answer<platform::OwnJob> SimulatedCheckWindows::ThisProgramsJob() {
    platform::Answer<platform::OwnJob> told;
    if (Act("ThisProgramsJob", &told.error) || told.error != 0) return told;
    told.value.inJob = outerJob != OuterJob::none;
    told.value.letsLeave = outerJob == OuterJob::allowsBreakaway;
    return told;
}

// Starts a program and makes this one its debugger. The checks that can fail come before the
// start, so a refusal leaves nothing running. Failing to put the new program in a job is told
// apart, in tieError: the start itself has then still succeeded, and the caller has a debuggee to
// look after.
platform::Started SimulatedCheckWindows::StartDebugged(const std::string& program,
                                                       const std::string& commandLine,
                                                       platform::Tie tie, bool leaveOwnJob) {
    platform::Started started;
    if (Act("StartDebugged " + commandLine, &started.error) || started.error != 0) return started;
    // Windows refuses to start a program outside a job that forbids it.
    if (leaveOwnJob && outerJob == OuterJob::forbidsBreakaway) {
        started.error = platform::kErrorAccessDenied;
        return started;
    }
    // Thrown before the start, so no program is left running without a debugger. The calls below
    // name the debugged program by its debugger alone, which works for one at a time.
    if (programs_.Debuggee(ownPid_) != 0) {
        throw std::logic_error("the simulated Windows does not model a second debugged program");
    }
    const auto launched = programs_.StartProgram(program, commandLine, ownPid_, std::nullopt);
    if (!launched.ok()) {
        started.error = launched.error;
        return started;
    }
    started.pid = launched.value;
    // The minor number counts only within major 6: 6.1 gives false, 6.2 gives true, and 10.0 gives
    // true by its major alone.
    const bool nested = version.major > kNestedJobsMajor ||
                        (version.major == kNestedJobsMajor && version.minor >= kNestedJobsMinor);
    // Windows 2000 cannot be told to let a debugged program live on when its debugger ends.
    bool endsWithThis = version.major == 5 && version.minor == 0;
    // Two ties are made where possible: the debugger's kill on exit and a job owned by this
    // program. On 6.1, inside an outer job that was not left, the job is refused, yet endsWithThis
    // stays true and the program still ends with its debugger. With leaveOwnJob, or without an
    // outer job, the new job is the program's first and is allowed on older versions too.
    if (tie == platform::Tie::endsWithThisProgram) {
        endsWithThis = true;
        // Before Windows 8 a program is in one job at most: one that stayed in this program's
        // job cannot be put in another.
        if (outerJob != OuterJob::none && !leaveOwnJob && !nested) {
            started.tieError = platform::kErrorAccessDenied;
        } else {
            programs_.AddToJob(programs_.NewJob(ownPid_), started.pid);
        }
    }
    programs_.Debug(started.pid, ownPid_, endsWithThis);
    return started;
}

bool SimulatedCheckWindows::NextDebugEvent(platform::DebugEvent& event, std::uint32_t timeoutMs) {
    // Fixed before Act and before any waiting, so the timeout counts from the moment of the call.
    const std::uint64_t until = machine_.nowMs + timeoutMs;
    // For a program that has exited, the timeout still passes on the clock, so other programs go
    // on. For a killed one RunUntil returns at once and no time passes.
    if (Act("NextDebugEvent")) {
        RunUntil(until);
        return false;
    }
    // Windows gives the held event once; the next comes after it is continued.
    const auto waiting = [&] {
        return !eventHandedOut_ && programs_.HeldEvent(ownPid_) != nullptr;
    };
    // The wait ends as soon as an event is there, so the clock stops at the event and not at the
    // timeout. An event already handed out does not count as waiting: asking again without
    // continuing it uses up the timeout and gives false.
    RunUntil(until, [&] { return killed_ || waiting(); });
    if (killed_ || !waiting()) return false;
    event = *programs_.HeldEvent(ownPid_);
    eventHandedOut_ = true;
    return true;
}

WinError SimulatedCheckWindows::ContinueDebugEvent(bool handled) {
    WinError refused = 0;
    if (Act(std::string("ContinueDebugEvent ") + (handled ? "handled" : "not handled"), &refused)) {
        return refused;
    }
    // An event must have been handed out by NextDebugEvent; one that is merely held in programs_
    // cannot be continued. The flag is cleared first, so the event that follows can be handed out
    // in its turn.
    if (!eventHandedOut_) return platform::kErrorInvalidParameter;
    eventHandedOut_ = false;
    return programs_.Continue(ownPid_, handled);
}

WinError SimulatedCheckWindows::Detach() {
    WinError refused = 0;
    if (Act("Detach", &refused) || refused != 0) return refused;
    // DebugActiveProcessStop came with XP.
    if (version.major == 5 && version.minor == 0) return platform::kErrorProcNotFound;
    // Counts an event the caller has received and not yet continued. One that waits unseen in
    // programs_ does not stop the detach.
    if (eventHandedOut_) {
        throw std::logic_error("the simulated Windows does not model a detach while an event is held");
    }
    return programs_.Detach(ownPid_);
}

// The debugged program gets exit code 1. As it is debugged, its end is itself an event, and its
// file stays held until that is continued, so the caller must go on taking events after this.
WinError SimulatedCheckWindows::TerminateDebugged() {
    WinError refused = 0;
    if (Act("TerminateDebugged", &refused) || refused != 0) return refused;
    const std::uint32_t pid = programs_.Debuggee(ownPid_);
    if (pid == 0) return platform::kErrorInvalidParameter;
    return programs_.Terminate(pid, 1);
}

WinError SimulatedCheckWindows::Terminate(std::uint32_t pid) {
    WinError refused = 0;
    if (Act("Terminate " + std::to_string(pid), &refused) || refused != 0) return refused;
    const SimulatedMachine::Process* process = machine_.FindLive(pid);
    // A pid that is not live passes this check on purpose: programs_.Terminate then gives the
    // answer for it.
    if (process != nullptr && !process->canOpen) return platform::kErrorAccessDenied;
    return programs_.Terminate(pid, 1);
}

// --- files ---------------------------------------------------------------------------------

platform::Answer<std::string> SimulatedCheckWindows::ReadFile(const std::string& path) {
    platform::Answer<std::string> read;
    if (Act("ReadFile " + path, &read.error) || read.error != 0) return read;
    // Sharing both reading and writing lets this open succeed while another program has the file
    // open for writing, such as a log that is still growing, if that program shares reading.
    const SimulatedMachine::Opened opened =
        Open(path, kGenericRead, kShareRead | kShareWrite, kOpenExisting);
    if (opened.error != 0) {
        read.error = opened.error;
        return read;
    }
    SimulatedMachine::File& file = machine_.files[machine_.KeyOf(opened.id)];
    read.value = file.bytes;
    // Reading moves the last access time, which later queries of the file show.
    file.accessed = machine_.SystemTime();
    machine_.Close(opened.id);
    return read;
}

WinError SimulatedCheckWindows::WriteFile(const std::string& path, const std::string& bytes) {
    WinError refused = 0;
    if (Act("WriteFile " + path, &refused) || refused != 0) return refused;
    // Opening an existing file and emptying it, instead of making a new one, keeps its entry with
    // its attributes and owner. Without the emptying, writing "xy" over "abcdef" would leave
    // "xycdef". The old contents are gone even if the write then fails.
    const SimulatedMachine::Opened opened = Open(path, kGenericWrite, kShareRead, kOpenAlways);
    if (opened.error != 0) return opened.error;
    machine_.files[machine_.KeyOf(opened.id)].bytes.clear();
    std::size_t position = 0;
    std::uint32_t written = 0;
    const WinError error = machine_.WriteAt(opened.id, position, bytes.data(),
                                            static_cast<std::uint32_t>(bytes.size()), written);
    machine_.Close(opened.id);
    return error;
}

WinError SimulatedCheckWindows::AppendFile(const std::string& path, const std::string& bytes) {
    WinError refused = 0;
    if (Act("AppendFile " + path, &refused) || refused != 0) return refused;
    // Append access alone is what puts the bytes at the end of the file; the position of 0 below
    // does not mean its start.
    const SimulatedMachine::Opened opened = Open(path, kFileAppendData, kShareRead, kOpenAlways);
    if (opened.error != 0) return opened.error;
    std::size_t position = 0;
    std::uint32_t written = 0;
    const WinError error = machine_.WriteAt(opened.id, position, bytes.data(),
                                            static_cast<std::uint32_t>(bytes.size()), written);
    machine_.Close(opened.id);
    return error;
}

WinError SimulatedCheckWindows::RemoveFile(const std::string& path) {
    WinError refused = 0;
    if (Act("RemoveFile " + path, &refused) || refused != 0) return refused;
    return machine_.RemoveFile(Key(path));
}

platform::FileState SimulatedCheckWindows::QueryFile(const std::string& path) {
    platform::FileState state;
    if (Act("QueryFile " + path, &state.error) || state.error != 0) return state;
    const std::string name = Key(path);
    // Folders are looked for first and report nothing but the directory attribute, so their size
    // and times keep their defaults. For a missing name the parent decides the error: with C:\a
    // there, C:\a\b.txt gives file not found, and without C:\a it gives path not found.
    if (machine_.FolderExists(name, programPath_)) {
        state.attributes = SimulatedMachine::kDirectory;
        return state;
    }
    if (!machine_.HasFile(name)) {
        const std::string parent = name.substr(0, name.rfind('\\'));
        state.error = machine_.FolderExists(parent, programPath_) ? platform::kErrorFileNotFound
                                                                   : platform::kErrorPathNotFound;
        return state;
    }
    return StateOfKey(machine_.FileKey(name));
}

// All three times are replaced; there is no value that means leave as it is, so a zero is stored
// as a zero.
WinError SimulatedCheckWindows::SetFileTimes(const std::string& path, platform::FileTime created,
                                             platform::FileTime accessed,
                                             platform::FileTime written) {
    WinError refused = 0;
    if (Act("SetFileTimes " + path, &refused) || refused != 0) return refused;
    const std::string name = Key(path);
    if (!machine_.HasFile(name)) return platform::kErrorFileNotFound;
    SimulatedMachine::File& file = machine_.FileAt(name);
    file.created = created;
    file.accessed = accessed;
    file.written = written;
    return 0;
}

WinError SimulatedCheckWindows::SetFileAttributes(const std::string& path,
                                                  std::uint32_t attributes) {
    WinError refused = 0;
    if (Act("SetFileAttributes " + path, &refused) || refused != 0) return refused;
    // An unknown bit stops the test with an exception and not with an error code, which the code
    // under test might take for a Windows refusal and handle.
    if ((attributes & ~kKnownAttributes) != 0) {
        throw std::invalid_argument("the simulated Windows does not model the attributes " +
                                    std::to_string(attributes));
    }
    const std::string name = Key(path);
    if (!machine_.HasFile(name)) return platform::kErrorFileNotFound;
    // Normal stands alone: it is no attribute at all.
    machine_.FileAt(name).attributes = attributes & ~SimulatedMachine::kNormal;
    return 0;
}

WinError SimulatedCheckWindows::TryOpenToWrite(const std::string& path) {
    WinError refused = 0;
    if (Act("TryOpenToWrite " + path, &refused) || refused != 0) return refused;
    // Share 0 makes the open fail while another program has the file open, even just for reading.
    // Nothing is written, and the open is closed at once, so the answer holds for that moment
    // only.
    const SimulatedMachine::Opened opened = Open(path, kGenericWrite, 0, kOpenExisting);
    if (opened.error == 0) machine_.Close(opened.id);
    return opened.error;
}

platform::HeldFile SimulatedCheckWindows::HoldNewFile(const std::string& path,
                                                      const std::string& bytes) {
    platform::HeldFile held;
    if (Act("HoldNewFile " + path, &held.error) || held.error != 0) return held;
    // Create new fails if the name is taken, so an existing file is not overwritten. While the
    // file is held, others may read it but not open it for writing.
    const SimulatedMachine::Opened opened = Open(path, kGenericWrite, kShareRead, kCreateNew);
    if (opened.error != 0) {
        held.error = opened.error;
        return held;
    }
    // Made as the real one makes it: only SYSTEM, the administrators and this account may write.
    SimulatedMachine::File& made = machine_.files[machine_.KeyOf(opened.id)];
    made.owner = "S-1-5-32-544";
    made.allowed = {{"S-1-5-18", kFileAllAccess}, {"S-1-5-32-544", kFileAllAccess},
                    {account, kFileAllAccess}};
    std::size_t position = 0;
    std::uint32_t written = 0;
    held.error = machine_.WriteAt(opened.id, position, bytes.data(),
                                  static_cast<std::uint32_t>(bytes.size()), written);
    // No id is given out on a failed write, so the open must be closed here; the caller would have
    // no means to release it.
    if (held.error != 0) {
        machine_.Close(opened.id);
        return held;
    }
    // Callers get an id from this class's own count, and held_ maps it to the machine's open. The
    // other held calls find the file through that map, so a released id is refused and cannot
    // reach another open.
    held.id = nextHeld_++;
    held_[held.id] = opened.id;
    return held;
}

platform::HeldFile SimulatedCheckWindows::HoldExistingFile(const std::string& path) {
    platform::HeldFile held;
    if (Act("HoldExistingFile " + path, &held.error) || held.error != 0) return held;
    // Delete and read control are asked for now because removing the file and reading its owner
    // may follow. Share 0 keeps others from changing it between this look and those steps. A link
    // is opened itself, not its target, so the state shows the reparse point and the caller can
    // tell.
    const SimulatedMachine::Opened opened =
        Open(path, kGenericRead | kDelete | kReadControl, 0, kOpenExisting, true);
    if (opened.error != 0) {
        held.error = opened.error;
        return held;
    }
    held.bytes = machine_.files[machine_.KeyOf(opened.id)].bytes;
    held.state = HeldState(opened.id);
    held.id = nextHeld_++;
    held_[held.id] = opened.id;
    return held;
}

platform::Answer<platform::FileSecurity> SimulatedCheckWindows::HeldFileSecurity(std::uint32_t id) {
    platform::Answer<platform::FileSecurity> told;
    if (Act("HeldFileSecurity", &told.error) || told.error != 0) return told;
    const auto held = held_.find(id);
    if (held == held_.end()) return {{}, platform::kErrorInvalidParameter};
    // A volume without owners, such as FAT, is no error: error stays 0 and kept is false, so kept
    // must be checked before the owner and the list are used.
    if (!volumeKeepsOwners) {
        told.value.kept = false;
        return told;
    }
    const SimulatedMachine::File& file = machine_.files[machine_.KeyOf(held->second)];
    told.value.owner = file.owner;
    told.value.unlisted = file.unlisted;
    for (const auto& entry : file.allowed) told.value.allowed.push_back({entry.first, entry.second});
    return told;
}

platform::HeldFile SimulatedCheckWindows::HoldToRewrite(const std::string& path) {
    platform::HeldFile held;
    if (Act("HoldToRewrite " + path, &held.error) || held.error != 0) return held;
    const std::string key = Key(path);
    if (machine_.HasFile(key)) {
        SimulatedMachine::File& file = machine_.FileAt(key);
        // A read-only file would refuse the write open below, so the bit is cleared first. This is
        // done just for a plain file with a single name: with a second hard link the change would
        // also show under the other name, and links and folders are left as they are. The state
        // taken after the open no longer shows the bit.
        if (file.linkTarget.empty() && machine_.LinksOf(machine_.FileKey(key)) <= 1 &&
            (file.attributes & SimulatedMachine::kDirectory) == 0) {
            file.attributes &= ~SimulatedMachine::kReadOnly;
        }
    }
    const SimulatedMachine::Opened opened =
        Open(path, kGenericRead | kGenericWrite, 0, kOpenAlways, true);
    if (opened.error != 0) {
        held.error = opened.error;
        return held;
    }
    held.state = HeldState(opened.id);
    held.id = nextHeld_++;
    held_[held.id] = opened.id;
    return held;
}

WinError SimulatedCheckWindows::RewriteHeld(std::uint32_t id, const std::string& bytes) {
    WinError refused = 0;
    if (Act("RewriteHeld", &refused) || refused != 0) return refused;
    const auto held = held_.find(id);
    if (held == held_.end()) return platform::kErrorInvalidParameter;
    machine_.files[machine_.KeyOf(held->second)].bytes.clear();
    std::size_t position = 0;
    std::uint32_t written = 0;
    const WinError error = machine_.WriteAt(held->second, position, bytes.data(),
                                            static_cast<std::uint32_t>(bytes.size()), written);
    std::string& kept = machine_.files[machine_.KeyOf(held->second)].bytes;
    // Plays a disk that reports success but keeps something else: "abc" is stored as "ab" and a
    // zero byte. The size and the error code look right, so the damage shows only when the bytes
    // are read back and compared.
    if (error == 0 && rewriteLosesLastByte && !kept.empty()) kept.back() = '\0';
    return error;
}

platform::HeldFile SimulatedCheckWindows::ReadHeld(std::uint32_t id) {
    platform::HeldFile read;
    if (Act("ReadHeld", &read.error) || read.error != 0) return read;
    const auto held = held_.find(id);
    if (held == held_.end()) {
        read.error = platform::kErrorInvalidParameter;
        return read;
    }
    SimulatedMachine::File& file = machine_.files[machine_.KeyOf(held->second)];
    // Set before the state is taken, so the state returned already carries the new access time.
    file.accessed = machine_.SystemTime();
    read.id = id;
    read.bytes = file.bytes;
    read.state = HeldState(held->second);
    return read;
}

WinError SimulatedCheckWindows::SetHeldTimesAndAttributes(std::uint32_t id,
                                                          platform::FileTime created,
                                                          platform::FileTime accessed,
                                                          platform::FileTime written,
                                                          std::uint32_t attributes) {
    WinError refused = 0;
    if (Act("SetHeldTimesAndAttributes", &refused) || refused != 0) return refused;
    const auto held = held_.find(id);
    if (held == held_.end()) return platform::kErrorInvalidParameter;
    if ((attributes & ~kKnownAttributes) != 0) {
        // Windows refuses what a plain file cannot carry.
        return platform::kErrorInvalidParameter;
    }
    // Reached after the id and the attributes have passed their checks, so a refused call changes
    // neither times nor attributes.
    SimulatedMachine::File& file = machine_.files[machine_.KeyOf(held->second)];
    file.created = created;
    file.accessed = accessed;
    file.written = written;
    file.attributes = attributes & ~SimulatedMachine::kNormal;
    return 0;
}

WinError SimulatedCheckWindows::ReleaseHeld(std::uint32_t id) {
    WinError refused = 0;
    // A refused release returns before the id is looked up, so the file stays held and the id can
    // be used again. A second release of the same id gets invalid parameter.
    if (Act("ReleaseHeld", &refused) || refused != 0) return refused;
    const auto held = held_.find(id);
    if (held == held_.end()) return platform::kErrorInvalidParameter;
    machine_.Close(held->second);
    held_.erase(held);
    return 0;
}

WinError SimulatedCheckWindows::RemoveHeldFile(std::uint32_t id) {
    WinError refused = 0;
    if (Act("RemoveHeldFile", &refused) || refused != 0) return refused;
    const auto held = held_.find(id);
    if (held == held_.end()) return platform::kErrorInvalidParameter;
    // The key is read while the open still exists, since it is found through the open. The close
    // must come before the removal, because this program's own open could otherwise stand in its
    // way. The id is gone afterwards even if the removal fails.
    const std::string key = machine_.KeyOf(held->second);
    machine_.Close(held->second);
    held_.erase(held);
    return machine_.RemoveFile(key);
}

WinError SimulatedCheckWindows::CreateFolder(const std::string& path) {
    WinError refused = 0;
    if (Act("CreateFolder " + path, &refused) || refused != 0) return refused;
    std::string key = Key(path);
    // A file of that name blocks the folder just as a folder does. One level is made at a time:
    // with C:\a missing, C:\a\b gives path not found.
    if (machine_.FolderExists(key, programPath_) || machine_.HasFile(key)) {
        return kErrorAlreadyExists;
    }
    if (!machine_.FolderExists(key.substr(0, key.rfind('\\')), programPath_)) {
        return platform::kErrorPathNotFound;
    }
    machine_.AddFolder(key);
    return 0;
}

platform::Answer<std::vector<platform::FolderEntry>> SimulatedCheckWindows::ListFolder(
    const std::string& path) {
    platform::Answer<std::vector<platform::FolderEntry>> listed;
    if (Act("ListFolder " + path, &listed.error) || listed.error != 0) return listed;
    std::string key = Key(path);
    if (!key.empty() && key.back() == '\\') key.pop_back();
    const auto link = machine_.files.find(key);
    // A junction is kept among the files, with the directory bit set, so it is accepted here
    // without asking FolderExists. An ordinary file gives the error for a bad directory name, and
    // a name that is nothing at all gives path not found.
    const bool junction =
        link != machine_.files.end() && (link->second.attributes & SimulatedMachine::kDirectory);
    if (!junction && !machine_.FolderExists(key)) {
        listed.error = machine_.HasFile(key) ? kErrorDirectoryName : platform::kErrorPathNotFound;
        return listed;
    }
    for (const auto& entry : machine_.ListFolder(key)) {
        listed.value.push_back({entry.first, entry.second});
    }
    return listed;
}

WinError SimulatedCheckWindows::RemoveEmptyFolder(const std::string& path) {
    WinError refused = 0;
    if (Act("RemoveEmptyFolder " + path, &refused) || refused != 0) return refused;
    std::string key = Key(path);
    if (!key.empty() && key.back() == '\\') key.pop_back();
    return machine_.RemoveFolder(key);
}

platform::Answer<std::string> SimulatedCheckWindows::TempFolder() {
    platform::Answer<std::string> told;
    if (Act("TempFolder", &told.error) || told.error != 0) return told;
    told.value = tempFolder;
    return told;
}

platform::Answer<std::string> SimulatedCheckWindows::FullPath(const std::string& path) {
    platform::Answer<std::string> full;
    if (Act("FullPath " + path, &full.error) || full.error != 0) return full;
    if (path.empty()) {
        full.error = platform::kErrorPathNotFound;
        return full;
    }
    // Leaves two forms: relative paths without a colon, and paths that begin with a drive, a colon
    // and a backslash. Paths such as \dir, \\server\share and C:file depend on things not kept
    // here, so they throw instead of giving a wrong answer.
    if (path[0] == '\\' || (path.find(':') != std::string::npos &&
                             (path.size() < 3 || path[1] != ':' || path[2] != '\\'))) {
        throw std::invalid_argument("the simulated Windows does not model the path " + path);
    }
    // Made full against the current folder, "." and ".." resolved, the case kept.
    const std::string given =
        path[1] == ':' ? path : currentFolder + (currentFolder.back() == '\\' ? "" : "\\") + path;
    // Splits at backslashes and treats ".." as a step back. In the folder C:\work, the path
    // ..\.\b.txt is first C:\work\..\.\b.txt; "work" is taken off again, "." is skipped, and
    // C:\b.txt remains. Empty parts from doubled backslashes drop out. Whether the result exists
    // is not looked at.
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= given.size();) {
        const std::size_t end = std::min(given.find('\\', at), given.size());
        const std::string part = given.substr(at, end - at);
        if (part == "..") {
            if (parts.size() > 1) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    for (std::size_t index = 0; index < parts.size(); ++index) {
        full.value += (index == 0 ? "" : "\\") + parts[index];
    }
    // With just the drive left, the backslash makes it the root; C: alone would mean the current
    // folder on that drive.
    if (parts.size() == 1) full.value += "\\";
    return full;
}

platform::Answer<std::string> SimulatedCheckWindows::ProgramPath() {
    platform::Answer<std::string> told;
    if (Act("ProgramPath", &told.error) || told.error != 0) return told;
    told.value = programPath_;
    return told;
}

WinError SimulatedCheckWindows::WriteStandInInstaller(const std::string& path) {
    // Recorded as a WriteFile act with the path, so hooks that want to refuse or kill here must
    // look for that text.
    return WriteFile(path, standInImage);
}

platform::Answer<std::string> SimulatedCheckWindows::FileVersion(const std::string& path) {
    platform::Answer<std::string> told;
    if (Act("FileVersion " + path, &told.error) || told.error != 0) return told;
    if (!machine_.HasFile(Key(path))) {
        told.error = platform::kErrorFileNotFound;
        return told;
    }
    // Looked up by the path as given, lower-cased but not made full, so the entries of
    // fileVersions need lower-case keys in the spelling the caller uses. A file without an entry
    // gives an empty version and no error.
    const auto found = fileVersions.find(Lower(path));
    if (found != fileVersions.end()) told.value = found->second;
    return told;
}

// --- the session ---------------------------------------------------------------------------

std::uint64_t SimulatedCheckWindows::TickMs() { return kTickAtClockStart + machine_.nowMs; }

// Asking for the time is not an act: it is not recorded, cannot be refused and still answers after
// the program has ended.
platform::FileTime SimulatedCheckWindows::SystemTime() { return machine_.SystemTime(); }

std::string SimulatedCheckWindows::LocalTime() {
    // The machine's clock starts at 2026-12-16 00:00:00; local time is UTC here.
    const std::uint64_t seconds = machine_.nowMs / 1000;
    // At 93,784,000 ms there are 93,784 seconds: one full day and 7,384 seconds, which gives the
    // 17th at 02:03:04. Day 14 is the 30th, the last one allowed.
    const std::uint64_t day = seconds / 86400;
    if (day > 14) throw std::invalid_argument("the simulated clock's date is only modelled to the 30th");
    return "2026-12-" + Two(static_cast<unsigned>(16 + day)) + " " +
           Two(static_cast<unsigned>(seconds / 3600 % 24)) + ":" +
           Two(static_cast<unsigned>(seconds / 60 % 60)) + ":" +
           Two(static_cast<unsigned>(seconds % 60));
}

void SimulatedCheckWindows::Sleep(std::uint32_t milliseconds) {
    // The result is ignored because time should pass for an exited program too; RunUntil itself
    // holds the clock for a killed one. A kill set for this act throws here, before any of the
    // sleep has passed.
    Act("Sleep " + std::to_string(milliseconds));
    RunUntil(machine_.nowMs + milliseconds);
}

std::string SimulatedCheckWindows::ErrorMessage(WinError error) {
    // Windows' English texts for the errors the simulation gives, as FormatMessage gives them.
    static const std::map<WinError, std::string> kTexts = {
        {2, "The system cannot find the file specified.\r\n"},
        {3, "The system cannot find the path specified.\r\n"},
        {5, "Access is denied.\r\n"},
        {8, "Not enough memory resources are available to process this command.\r\n"},
        {32, "The process cannot access the file because it is being used by another process.\r\n"},
        {80, "The file exists.\r\n"},
        {87, "The parameter is incorrect.\r\n"},
        {127, "The specified procedure could not be found.\r\n"},
        {145, "The directory is not empty.\r\n"},
        {183, "Cannot create a file when that file already exists.\r\n"},
        {193, "%1 is not a valid Win32 application.\r\n"},
        {223, "The file size exceeds the limit allowed and cannot be saved.\r\n"},
        {267, "The directory name is invalid.\r\n"},
        {740, "The requested operation requires elevation.\r\n"},
    };
    // An error without a text gives an empty string, so callers need wording of their own for it.
    // The texts keep their closing line break, and the %1 is left unfilled.
    const auto text = kTexts.find(error);
    return text == kTexts.end() ? std::string() : text->second;
}

void SimulatedCheckWindows::Out(const std::string& line) {
    // The act is recorded without the line's text. What a dead program prints is dropped, so out
    // holds what a person would have seen.
    if (!Act("Out")) out.push_back(line);
}

void SimulatedCheckWindows::Err(const std::string& line) {
    if (!Act("Err")) err.push_back(line);
}

platform::StopRequest SimulatedCheckWindows::StopRequested() {
    // A dead program runs no code; here its logic is asked to wind down.
    if (killed_ || exited_) return platform::StopRequest::closing;
    // Closing wins over an interrupt when both are due. With interruptAtMs 3000 and closeAtMs
    // 5000, the answer is interrupt at 4000 and closing from 5000 on. Neither is used up by being
    // asked for. After closeAtMs the program has the grace time to end by itself before RunUntil
    // kills it.
    if (closeAtMs && machine_.nowMs >= *closeAtMs) return platform::StopRequest::closing;
    if (interruptAtMs && machine_.nowMs >= *interruptAtMs) return platform::StopRequest::interrupt;
    return platform::StopRequest::none;
}

std::vector<platform::TopWindow> SimulatedCheckWindows::TopWindows() {
    if (Act("TopWindows")) return {};
    std::vector<platform::TopWindow> shown;
    for (const SimulatedPrograms::Window& window : programs_.Windows()) {
        shown.push_back(window.window);
        // The changes go to the copy in the list, not to the window itself. With madeUntilMs 5000
        // the window is hidden and without a caption at 4999 and as given at 5000; with 0 it is as
        // given from the start.
        if (machine_.nowMs < window.madeUntilMs) {
            shown.back().visible = false;
            shown.back().caption.clear();
        }
    }
    return shown;
}

platform::DialogParts SimulatedCheckWindows::ReadDialog(std::uint64_t id) {
    if (Act("ReadDialog " + std::to_string(id))) return {};
    for (const SimulatedPrograms::Window& window : programs_.Windows()) {
        if (window.window.id != id) continue;
        // A box read too early has no message and shows buttons it may not keep, so a caller must
        // not judge it by this first look but read it again once it is made.
        if (machine_.nowMs < window.madeUntilMs) {
            return {std::string(), {"Yes", "No", "Abort", "Retry", "OK", "Ignore"}};
        }
        return window.dialog;
    }
    // A window that has gone gives empty parts and no error, the same answer a dead program gets.
    return {};
}
