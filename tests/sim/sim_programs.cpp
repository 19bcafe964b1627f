/*
 * Runs simulated programs as queues of steps on the machine's clock, with no real threads or
 * waiting. StartProgram looks up a file's bytes in images to get the steps, and RunUntil
 * repeatedly picks the program due first, moves the clock to it and lets RunStep carry out one
 * step. A debugged program stops whenever an event is queued for its debugger, which reads it with
 * HeldEvent and lets the program go on with Continue. Ends pass through EndRunning or Terminate to
 * Ended, which carries them on to the members of jobs and the debuggees that depended on the
 * program.
 */
#include "sim/sim_programs.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "sim/windows_numbers.h"

using namespace win;

namespace {

constexpr std::uint32_t kBreakpoint = 0x80000003;
// The exit code of a program that Windows ends because its debugger ended.
constexpr std::uint32_t kEndedWithDebugger = 0x40010004;
// As a due time this marks a program that waits for good; RunUntil passes over it instead of
// moving the clock there.
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kBusySliceMs = 20;

platform::DebugEvent Event(platform::DebugEvent::Kind kind) {
    platform::DebugEvent event;
    event.kind = kind;
    return event;
}

}  // namespace

// --- what a program's step may do ---------------------------------------------------------

std::uint32_t SimulatedPrograms::Context::AppendFile(const std::string& path,
                                                     const std::string& bytes) {
    SimulatedMachine& m = machine();
    // With append access alone, WriteAt moves to the end of the file, so the position of 0 below
    // has no effect. Sharing reading and writing lets other programs keep the file open, provided
    // that they share writing in turn.
    const SimulatedMachine::Opened opened = m.Open(
        SimulatedMachine::FullKey(path, start_.folder),
        {kFileAppendData, kShareRead | kShareWrite, kOpenAlways, false});
    if (opened.error != 0) return opened.error;
    std::size_t position = 0;
    std::uint32_t written = 0;
    const std::uint32_t error = m.WriteAt(opened.id, position, bytes.data(),
                                          static_cast<std::uint32_t>(bytes.size()), written);
    m.Close(opened.id);
    return error;
}

std::uint32_t SimulatedPrograms::Context::WriteAtStart(const std::string& path,
                                                       const std::string& bytes) {
    SimulatedMachine& m = machine();
    // The file is not emptied: writing "HE" over "hello" leaves "HEllo". Sharing nothing makes
    // this fail while another open reads or writes the file's data. The last argument opens a
    // symbolic link itself, so the bytes go into the link's own entry and not its target.
    const SimulatedMachine::Opened opened =
        m.Open(SimulatedMachine::FullKey(path, start_.folder), {kGenericWrite, 0, kOpenAlways, true});
    if (opened.error != 0) return opened.error;
    std::size_t position = 0;
    std::uint32_t written = 0;
    const std::uint32_t error = m.WriteAt(opened.id, position, bytes.data(),
                                          static_cast<std::uint32_t>(bytes.size()), written);
    m.Close(opened.id);
    return error;
}

// Any refusal gives nullopt, while an empty file gives an empty string.
std::optional<std::string> SimulatedPrograms::Context::ReadFile(const std::string& path) {
    SimulatedMachine& m = machine();
    const SimulatedMachine::Opened opened =
        m.Open(SimulatedMachine::FullKey(path, start_.folder),
               {kGenericRead, kShareRead | kShareWrite, kOpenExisting, false});
    if (opened.error != 0) return std::nullopt;
    // The key comes from the open, so that a followed link reads the target's bytes; it must be
    // fetched before Close forgets the id.
    std::string bytes = m.files[m.KeyOf(opened.id)].bytes;
    m.Close(opened.id);
    return bytes;
}

// True for files and links only. A link counts even if its target is missing, because nothing is
// opened.
bool SimulatedPrograms::Context::Exists(const std::string& path) {
    return machine().HasFile(SimulatedMachine::FullKey(path, start_.folder));
}

bool SimulatedPrograms::Context::Debugged() const {
    const Running* running = programs_.Find(start_.pid);
    return running != nullptr && running->debugger != 0;
}

std::uint32_t SimulatedPrograms::Context::StartProgram(const std::string& path,
                                                       const std::string& commandLine,
                                                       std::optional<std::uint32_t> show) {
    // A full path as it is given, its case kept; a relative one against the current folder.
    const bool full = path.size() > 2 && path[1] == ':';
    const auto started = programs_.StartProgram(
        full ? path : start_.folder + (start_.folder.back() == '\\' ? "" : "\\") + path,
        commandLine, start_.pid, show);
    // 0 can stand for failure because the machine's process identifiers start at 1000.
    if (!started.ok()) return 0;
    // A started program's current folder is its parent's.
    programs_.Find(started.value)->start.folder = start_.folder;
    return started.value;
}

// Ties the new program to this one twice, through a job it owns and as its debugger with killing
// on exit. The new program stops at its first debug event, so it runs no step until this one
// continues it.
std::uint32_t SimulatedPrograms::Context::StartTied(const std::string& path,
                                                   const std::string& commandLine) {
    const std::uint32_t pid = StartProgram(path, commandLine, std::nullopt);
    if (pid == 0) return 0;
    // If this program is in a job itself, StartProgram has already listed the new one there. It
    // stays listed, so the end of either job's owner ends it.
    programs_.AddToJob(programs_.NewJob(start_.pid), pid);
    programs_.Debug(pid, start_.pid, true);
    return pid;
}

void SimulatedPrograms::Context::SetCurrentFolder(const std::string& folder) {
    // The folder is changed in the running record, from which RunStep builds the context of each
    // later step.
    if (Running* running = programs_.Find(start_.pid)) running->start.folder = folder;
}

void SimulatedPrograms::Context::Then(Step step) {
    Running* running = programs_.Find(start_.pid);
    // The step goes in front of what is queued, so it runs next. Two calls from one act therefore
    // run in reverse: Then(a), Then(b) gives b, then a.
    if (running != nullptr) running->steps.push_front(std::move(step));
}

// --- programs -----------------------------------------------------------------------------

SimulatedPrograms::Running* SimulatedPrograms::Find(std::uint32_t pid) {
    // EndRunning leaves its entry in running_, so an ended program is still found here, with its
    // exit code and any event of its end.
    const auto found = running_.find(pid);
    return found == running_.end() ? nullptr : &found->second;
}

const SimulatedPrograms::Running* SimulatedPrograms::Find(std::uint32_t pid) const {
    const auto found = running_.find(pid);
    return found == running_.end() ? nullptr : &found->second;
}

platform::Answer<std::uint32_t> SimulatedPrograms::StartProgram(
    const std::string& path, const std::string& commandLine, std::uint32_t parentPid,
    std::optional<std::uint32_t> show) {
    platform::Answer<std::uint32_t> started;
    // Only the lookup uses this key; the process keeps the path as it was given, case included. A
    // relative path would be taken from C:\, so callers with another current folder must complete
    // it first.
    const std::string key = SimulatedMachine::FullKey(path, "C:\\");
    if (machine_.FolderExists(key)) {
        started.error = kErrorAccessDenied;
        return started;
    }
    if (!machine_.HasFile(key)) {
        const std::string parent = key.substr(0, key.rfind('\\'));
        started.error = machine_.FolderExists(parent) ? kErrorFileNotFound : kErrorPathNotFound;
        return started;
    }
    // The contents decide what runs, not the name: a copied or renamed program file behaves as the
    // original, and a file whose bytes are not in images fails as no valid program.
    const auto image = images.find(machine_.FileAt(key).bytes);
    if (image == images.end()) {
        started.error = kErrorBadExeFormat;
        return started;
    }
    SimulatedMachine::Process& process = machine_.AddProcess(BaseName(path));
    process.parentPid = parentPid;
    process.path = path;
    Running running;
    running.start = Start{process.pid, path, commandLine, "C:\\", show};
    // Being due now, the program takes its first step in the next RunUntil and not inside this
    // call.
    running.dueMs = machine_.nowMs;
    // A program started by one in a job is in that job.
    if (const int job = JobOf(parentPid)) {
        running.job = job;
        jobs_[job].members.push_back(process.pid);
    }
    const std::uint32_t pid = process.pid;
    auto placed = running_.emplace(pid, std::move(running)).first;
    placed->second.steps = image->second(placed->second.start);
    started.value = pid;
    return started;
}

// Queues the events that a debugger sees at a start and stops the program until each has been
// continued. It belongs directly after the start; once steps have run, the breakpoint would land
// in the middle of the program.
void SimulatedPrograms::Debug(std::uint32_t pid, std::uint32_t debugger, bool killOnExit) {
    Running* running = Find(pid);
    if (running == nullptr) return;
    running->debugger = debugger;
    running->killOnExit = killOnExit;
    Hold(*running, Event(platform::DebugEvent::Kind::createProcess));
    Hold(*running, Event(platform::DebugEvent::Kind::loadLibrary));
    Hold(*running, Event(platform::DebugEvent::Kind::loadLibrary));
    // The loader's breakpoint comes as the program's first act.
    Step breakpoint;
    breakpoint.kind = Step::Kind::raise;
    breakpoint.code = kBreakpoint;
    breakpoint.breakpoint = true;
    running->steps.push_front(std::move(breakpoint));
}

void SimulatedPrograms::Hold(Running& running, platform::DebugEvent event) {
    running.events.push_back(std::move(event));
    // RunUntil skips held programs, so time passes for the others while this one stands still at
    // its event.
    running.held = true;
}

// The event stays in the queue, and the pointer is good only until Continue removes it. Continue
// walks running_ by the same test, so it answers the event that was returned here.
const platform::DebugEvent* SimulatedPrograms::HeldEvent(std::uint32_t debugger) {
    for (auto& entry : running_) {
        Running& running = entry.second;
        if (running.debugger == debugger && !running.events.empty()) return &running.events.front();
    }
    return nullptr;
}

// An ended program still counts until its exit event is continued, because only then is its
// debugger cleared. 0 means there is none.
std::uint32_t SimulatedPrograms::Debuggee(std::uint32_t debugger) const {
    std::uint32_t pid = 0;
    for (const auto& entry : running_) {
        if (entry.second.debugger == debugger) pid = entry.first;
    }
    return pid;
}

// How often a fault continued as handled may run again before the test is stopped.
constexpr std::uint32_t kFaultRepeatLimit = 1000;

// Answers one event, the front one of the first program that has any for this debugger. Without
// such an event it fails, as a continue with nothing to continue does in Windows.
std::uint32_t SimulatedPrograms::Continue(std::uint32_t debugger, bool handled) {
    for (auto& entry : running_) {
        Running& running = entry.second;
        if (running.debugger != debugger || running.events.empty()) continue;
        // Copied, since the pop on the next line destroys the queue's own event and the cases
        // below still read it.
        const platform::DebugEvent event = running.events.front();
        running.events.pop_front();
        // The program goes on only when the queue is empty: after Debug it takes three calls
        // before its first step can run.
        const auto resume = [&] { running.held = !running.events.empty(); };
        switch (event.kind) {
        case platform::DebugEvent::Kind::exitProcess: {
            // Windows lets go of the ended program, and of its file, once its end is continued.
            if (SimulatedMachine::Process* process = machine_.FindProcess(running.start.pid)) {
                process->heldAfterEnd = false;
            }
            running.debugger = 0;
            running.held = false;
            return 0;
        }
        case platform::DebugEvent::Kind::exception: {
            // The step left the queue when it was raised; this copy still tells whether it was a
            // breakpoint and whether the program has a handler of its own.
            const Step& raised = running.currentRaise;
            if (handled) {
                // A fault continued as handled runs the faulting code again; a breakpoint goes on.
                if (!raised.breakpoint) {
                    // Windows runs it again for ever; the simulation stops the test instead, as
                    // it stops a wait that never ends.
                    if (++running.faultsAgain > kFaultRepeatLimit) {
                        throw std::runtime_error(
                            "the simulated program faulted again and again: its fault was "
                            "continued as handled, which runs the faulting code again for ever");
                    }
                    // The repeated fault starts over as a first chance, so the debugger can decide
                    // differently this time. The queue is not empty, so the program stays held.
                    platform::DebugEvent again = event;
                    again.firstChance = true;
                    running.events.push_front(again);
                    running.secondChance = false;
                }
                resume();
                return 0;
            }
            // Not handled by the debugger means that the program's own handler gets its turn, and
            // here it copes.
            if (event.firstChance && raised.handledByProgram) {
                resume();
                return 0;
            }
            if (event.firstChance) {
                // With no handler in the program the debugger is asked once more, and the program
                // stays held meanwhile. This goes for a breakpoint too: continued twice as not
                // handled, it ends the program.
                platform::DebugEvent second = event;
                second.firstChance = false;
                running.events.push_front(second);
                return 0;
            }
            // The exception's code becomes the exit code, and the debugger still has the exit
            // event to continue.
            EndRunning(running, event.code, true);
            return 0;
        }
        default: resume(); return 0;
        }
    }
    return kErrorInvalidParameter;
}

std::uint32_t SimulatedPrograms::Detach(std::uint32_t debugger) {
    for (auto& entry : running_) {
        Running& running = entry.second;
        if (running.debugger != debugger) continue;
        // With an empty queue the program is not held, so clearing its debugger is all it takes to
        // let it run on.
        if (!running.events.empty()) {
            throw std::logic_error("the simulated Windows does not model a detach while an event "
                                   "is held");
        }
        running.debugger = 0;
        return 0;
    }
    return kErrorInvalidParameter;
}

int SimulatedPrograms::NewJob(std::uint32_t owner) {
    const int job = nextJob_++;
    jobs_[job].owner = owner;
    return job;
}

void SimulatedPrograms::AddToJob(int job, std::uint32_t pid) {
    jobs_[job].members.push_back(pid);
    if (Running* running = Find(pid)) running->job = job;
}

int SimulatedPrograms::JobOf(std::uint32_t pid) const {
    const Running* running = Find(pid);
    return running != nullptr ? running->job : 0;
}

// Does the whole of an end: the state, the machine's process, the debugger's event and then the
// programs that depend on it. tellDebugger is false when there is no debugger, or it is the
// debugger that has just ended.
void SimulatedPrograms::EndRunning(Running& running, std::uint32_t code, bool tellDebugger) {
    // Ending one program can lead back to it through jobs and debugging, so a second call must do
    // nothing and keep the first exit code.
    if (running.ended) return;
    running.ended = true;
    running.exitCode = code;
    running.steps.clear();
    running.windows.clear();
    machine_.EndProcess(running.start.pid);
    if (running.debugger != 0 && tellDebugger) {
        // What was held stays held; the end comes after it, and holds the program and its file.
        while (running.events.size() > 1) running.events.pop_back();
        Hold(running, Event(platform::DebugEvent::Kind::exitProcess));
        running.events.back().code = code;
        if (SimulatedMachine::Process* process = machine_.FindProcess(running.start.pid)) {
            process->heldAfterEnd = true;
        }
    } else {
        running.events.clear();
        running.debugger = 0;
        running.held = false;
    }
    // Comes last because it may end further programs, which must find this one's state already
    // settled.
    Ended(running.start.pid);
}

std::uint32_t SimulatedPrograms::Terminate(std::uint32_t pid, std::uint32_t exitCode) {
    if (machine_.FindLive(pid) == nullptr) return kErrorInvalidParameter;
    // A process put straight into the machine's table has no steps here; it still ends and takes
    // its dependants with it.
    if (Running* running = Find(pid)) {
        EndRunning(*running, exitCode, true);
    } else {
        machine_.EndProcess(pid);
        Ended(pid);
    }
    return 0;
}

void SimulatedPrograms::Ended(std::uint32_t pid) {
    for (auto& entry : jobs_) {
        if (entry.second.owner != pid) continue;
        // Cleared before the members are ended, so that the nested calls to Ended do not take up
        // this job again.
        entry.second.owner = 0;
        for (const std::uint32_t member : entry.second.members) {
            if (machine_.FindLive(member) != nullptr) Terminate(member, 0);
        }
    }
    // Jobs are dealt with first, so a program tied both ways has already ended here and may hold
    // an exit event for a debugger that is gone. The else branch then drops the event and frees
    // its file.
    for (auto& entry : running_) {
        Running& running = entry.second;
        if (running.debugger != pid) continue;
        if (running.killOnExit && !running.ended) {
            // Clearing the debugger first makes EndRunning queue no event, since nobody is left to
            // continue it.
            running.debugger = 0;
            running.events.clear();
            EndRunning(running, kEndedWithDebugger, false);
        } else {
            if (SimulatedMachine::Process* process = machine_.FindProcess(running.start.pid)) {
                process->heldAfterEnd = false;
            }
            running.debugger = 0;
            running.events.clear();
            running.held = false;
        }
    }
}

// Lists hidden windows and those whose madeUntilMs is still ahead as well; the caller has to look
// at those fields.
std::vector<SimulatedPrograms::Window> SimulatedPrograms::Windows() const {
    std::vector<Window> shown;
    for (const auto& entry : running_) {
        for (const Window& window : entry.second.windows) shown.push_back(window);
    }
    return shown;
}

std::optional<std::uint32_t> SimulatedPrograms::ExitCode(std::uint32_t pid) const {
    const Running* running = Find(pid);
    return running != nullptr ? running->exitCode : std::nullopt;
}

void SimulatedPrograms::RunStep(Running& running) {
    if (running.steps.empty()) {
        // Running out of steps is a normal end with code 0, like returning from main.
        EndRunning(running, 0, true);
        return;
    }
    // Taken out of the queue before it runs, because the step may put others in front or end the
    // program, which clears the queue.
    Step step = std::move(running.steps.front());
    running.steps.pop_front();
    SimulatedMachine::Process* process = machine_.FindProcess(running.start.pid);
    switch (step.kind) {
    case Step::Kind::act: {
        Context context(*this, running.start);
        step.act(context);
        break;
    }
    // RunUntil has just set dueMs to the present, so adding to it counts from now.
    case Step::Kind::sleep: running.dueMs += step.ms; break;
    case Step::Kind::busy: {
        // The processor time grows as the clock goes, a slice at a time.
        const std::uint32_t slice = std::min<std::uint32_t>(step.ms, kBusySliceMs);
        running.dueMs += slice;
        if (process != nullptr) process->processorMs += slice;
        if (step.ms > slice) {
            step.ms -= slice;
            running.steps.push_front(std::move(step));
        }
        break;
    }
    case Step::Kind::output:
        // Without a debugger the text goes nowhere and the program carries on at once.
        if (running.debugger != 0) {
            platform::DebugEvent event = Event(platform::DebugEvent::Kind::outputString);
            event.text = step.text;
            Hold(running, event);
        }
        break;
    case Step::Kind::raise:
        if (running.debugger != 0) {
            platform::DebugEvent event = Event(platform::DebugEvent::Kind::exception);
            event.code = step.code;
            event.address = 0x401000;
            event.firstChance = true;
            // Continue needs the step when the answer comes, and by then it is no longer in the
            // queue.
            running.currentRaise = step;
            Hold(running, event);
        } else if (!step.handledByProgram && !step.breakpoint) {
            EndRunning(running, step.code, false);
        }
        break;
    case Step::Kind::box:
    case Step::Kind::window: {
        const bool box = step.kind == Step::Kind::box;
        Window window;
        window.window.id = nextWindow_;
        nextWindow_ += 0x10;
        window.window.pid = running.start.pid;
        window.window.caption = step.text;
        // "#32770" is the class Windows gives its dialog boxes, message boxes among them.
        window.window.className = box ? "#32770" : step.detail;
        window.window.width = step.width;
        window.window.height = step.height;
        window.window.visible = box || !step.hidden;
        window.madeUntilMs = machine_.nowMs + step.madeForMs;
        if (box) {
            window.dialog.text = step.detail;
            window.dialog.buttons = {"OK"};
        } else {
            window.dialog.text = step.message;
            window.dialog.buttons = step.buttons;
        }
        window.shownAtMs = machine_.nowMs;
        running.windows.push_back(window);
        if (box) {
            const std::uint64_t id = window.window.id;
            // A box blocks its program, a plain window does not. Opened at 1000 for 500 ms, the
            // box makes the program due at 1500, when the closing step put in front removes it.
            // One shown for ever leaves the program never due, and its window stays until the
            // program is ended.
            running.dueMs = step.ms == kForever ? kNever : running.dueMs + step.ms;
            Step close;
            // Holds the window's id and the pid rather than references, and looks the program up
            // again when it runs.
            close.act = [this, id, pid = running.start.pid](Context&) {
                Running* owner = Find(pid);
                if (owner == nullptr) return;
                auto& windows = owner->windows;
                windows.erase(std::remove_if(windows.begin(), windows.end(),
                                             [&](const Window& w) { return w.window.id == id; }),
                              windows.end());
            };
            running.steps.push_front(std::move(close));
        }
        break;
    }
    case Step::Kind::waitWhile: {
        Context context(*this, running.start);
        // The condition is tested at once and then every step.ms until it fails. That interval
        // must be above 0, or the program would stay due at the same moment and the clock could
        // not move while the condition holds.
        if (step.condition(context)) {
            running.dueMs += step.ms;
            running.steps.push_front(std::move(step));
        }
        break;
    }
    case Step::Kind::exit: EndRunning(running, step.code, true); break;
    }
}

// Runs steps in order of due time up to and including ms. Programs due at the same moment go in
// the order of running_, and the choice is made afresh after each step, since a step may start,
// end or hold others.
void SimulatedPrograms::RunUntil(std::uint64_t ms, const std::function<bool()>& until) {
    for (;;) {
        // Tested before each step, the first included. Stopping here leaves the clock at the last
        // step run and does not move it on to ms.
        if (until && until()) return;
        Running* next = nullptr;
        for (auto& entry : running_) {
            Running& running = entry.second;
            if (running.ended || running.held || running.dueMs == kNever) continue;
            if (running.dueMs <= ms && (next == nullptr || running.dueMs < next->dueMs)) {
                next = &running;
            }
        }
        if (next == nullptr) {
            // Nothing more is due, so the remaining time passes in one jump. The maximum keeps the
            // clock from going back when ms is already past.
            machine_.nowMs = std::max(machine_.nowMs, ms);
            return;
        }
        // A program held by its debugger can be overdue. Due at 100 but let go at 400, it runs at
        // 400 and the clock does not turn back; setting its due time to 400 makes a following
        // sleep of 50 end at 450.
        machine_.nowMs = std::max(machine_.nowMs, next->dueMs);
        next->dueMs = machine_.nowMs;
        RunStep(*next);
    }
}
