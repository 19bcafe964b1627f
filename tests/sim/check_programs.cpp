#include "sim/check_programs.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "launch/os/os_kind.h"
#include "launch/procwatch/wait_for_setup.h"
#include "sim/simulated_windows.h"

namespace check_programs {
namespace {

using Step = SimulatedPrograms::Step;
using Context = SimulatedPrograms::Context;

constexpr std::uint32_t kPassMs = 1000;
constexpr std::uint32_t kFinalPauseMs = 2000;
constexpr std::uint32_t kLingerMs = 60000;
constexpr std::uint32_t kAccessViolation = 0xC0000005;
constexpr char kMarker[] = "finish !!";  // and a zero byte

// Keeps the trailing backslash, so a file name can be appended directly: "C:\demo\Setup.exe" gives
// "C:\demo\". A path without a backslash gives an empty string.
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('\\') + 1); }

// Changes a to z alone, whatever the locale; the cast to unsigned char keeps bytes above 127 from
// being negative.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    });
    return text;
}

Step Act(std::function<void(Context&)> act) {
    Step step;
    step.act = std::move(act);
    return step;
}

Step Output(const std::string& text) {
    Step step;
    step.kind = Step::Kind::output;
    step.text = "launch: " + text + "\n";
    return step;
}

// The number after a switch in a command line, or none.
std::optional<std::uint32_t> NumberAfter(const std::string& line, const std::string& name) {
    const std::size_t at = line.find(" " + name + " ");
    if (at == std::string::npos) return std::nullopt;
    // The match starts at the space before the switch, so the 2 covers the spaces on both sides.
    // In " --sleep 500 --done" the rest is "500 --done", and stoul stops after 500. It throws if
    // no number follows.
    return static_cast<std::uint32_t>(std::stoul(line.substr(at + name.size() + 2)));
}

// How the launcher's own code classifies a machine: its kind, and its first debug line.
struct Classified {
    OsKind kind = OS_OTHER;
    std::string line;
};

// Runs DetectOsKind on a throwaway simulated machine and takes the last line it wrote to the debug
// output. The result lands in the global g_nOsKind, so the old value is saved and put back;
// otherwise building a launcher would change the kind for the code around it.
Classified Classify(const platform::MachineVersion& machine) {
    SimulatedWindows scratch;
    scratch.version = {machine.major, machine.minor, machine.productType};
    scratch.wow64 = machine.wow64;
    const OsKind before = g_nOsKind;
    // A launcher starts as a fresh process, whose kind is OS_OTHER until it is classified.
    g_nOsKind = OS_OTHER;
    DetectOsKind(scratch);
    Classified classified{g_nOsKind, scratch.debugOutput.back()};
    g_nOsKind = before;
    return classified;
}

bool Launches(OsKind kind) {
    return kind == OS_WIN2000 || kind == OS_WINXP || kind == OS_VISTA || kind == OS_VISTA_X64;
}

// The launcher's wait: a pass a second, each naming who holds it when that changes, until no
// process named setup.exe or *.tmp runs.
void Pass(Context& context, std::shared_ptr<int> pass, std::shared_ptr<std::string> holding) {
    // The count and the last holders live behind shared pointers because each pass is a separate
    // step and must see what the one before it left.
    ++*pass;
    std::string now;
    for (const SimulatedMachine::Process& process : context.machine().LiveProcesses()) {
        const std::string name = Upper(process.name);
        // The size test comes first because size() - 4 would wrap for a shorter name.
        const bool tmp = name.size() >= 4 && name.compare(name.size() - 4, 4, ".TMP") == 0;
        if (tmp || name == "SETUP.EXE") {
            now += (now.empty() ? "" : ", ") + name + " (pid " + std::to_string(process.pid) + ")";
        }
    }
    // Returning without adding another pass is what ends the wait.
    if (now.empty()) {
        context.Then(Output("pass " + std::to_string(*pass) +
                            ": no installer process left, the wait took " +
                            std::to_string(*pass) + (*pass == 1 ? " pass" : " passes")));
        return;
    }
    // Handed over last first: the line should come out, then the sleep, then the next pass. This
    // relies on Then putting a step ahead of those still waiting, which also keeps the final pause
    // and the marker behind the wait.
    context.Then(Act([pass, holding](Context& next) { Pass(next, pass, holding); }));
    context.Then(Sleep(kPassMs));
    // Reports changes only: if passes 1 and 2 both find SETUP.EXE with the same pid, pass 2 says
    // nothing. A new pid under the same name counts as a change.
    if (now != *holding) {
        context.Then(Output("pass " + std::to_string(*pass) + ": waiting for " + now));
    }
    *holding = now;
}

void WriteMarker(Context& context, Fault fault) {
    // sizeof counts the closing zero byte, so the marker is 9 characters and a zero, 10 bytes in
    // all.
    std::string marker(kMarker, sizeof kMarker);
    // Replaces the zero byte and leaves the length at 10, so the debug line stays the same and
    // just the file's content shows the fault.
    if (fault == Fault::bytes) marker.back() = ' ';
    SimulatedMachine& machine = context.machine();
    const std::string key = SimulatedMachine::FullKey("c:\\csb.log", "C:\\");
    // Only into a plain file with one name.
    std::string refusal;
    if (machine.FolderExists(key)) {
        refusal = "is a directory";
    } else if (machine.HasFile(key)) {
        // Links are looked up under the key FileKey returns, not the name asked for. If neither a
        // folder nor a file exists, refusal stays empty and the write goes ahead.
        const std::string file = machine.FileKey(key);
        if (!machine.files[file].linkTarget.empty()) {
            refusal = "is a symbolic link, junction or other reparse point";
        } else if (machine.LinksOf(file) > 1) {
            refusal = "has " + std::to_string(machine.LinksOf(file)) + " hard links";
        }
    }
    if (!refusal.empty()) {
        context.Then(Output("marker not written: c:\\csb.log " + refusal));
        return;
    }
    // Zero means success; any other value is the Windows error named in the debug line.
    const std::uint32_t error = context.WriteAtStart("c:\\csb.log", marker);
    context.Then(Output(error == 0 ? std::string("marker written: 10 bytes at the start of c:\\csb.log")
                                   : "marker open c:\\csb.log failed, Windows error " +
                                         std::to_string(error)));
}

}  // namespace

SimulatedPrograms::Step Sleep(std::uint32_t ms) {
    Step step;
    step.kind = Step::Kind::sleep;
    step.ms = ms;
    return step;
}

SimulatedPrograms::Step Busy(std::uint32_t ms) {
    Step step;
    step.kind = Step::Kind::busy;
    step.ms = ms;
    return step;
}

SimulatedPrograms::Step Box(const std::string& caption, const std::string& text,
                            std::uint32_t ms) {
    Step step;
    step.kind = Step::Kind::box;
    // The caption goes in the step's text and the message in its detail, so the names do not line
    // up with the parameters.
    step.text = caption;
    step.detail = text;
    step.ms = ms;
    return step;
}

// The returned function runs for each start and picks the role from the command line: with --sleep
// it is a helper that waits, otherwise the installer that reads chain.txt. Both log their start
// first.
SimulatedPrograms::Program StandInInstaller() {
    return [](const SimulatedPrograms::Start& start) {
        std::deque<Step> steps;
        steps.push_back(Act([](Context& context) {
            const SimulatedPrograms::Start& self = context.start();
            const std::string folder = FolderOf(self.path);
            std::string current = self.folder;
            // Drops a trailing backslash except from a drive root: "C:\demo\" becomes "C:\demo",
            // while "C:\" has 3 characters and stays.
            if (current.size() > 3 && current.back() == '\\') current.pop_back();
            context.AppendFile(folder + "setup-log.txt",
                               "command line: " + self.commandLine + "\r\npath: " + self.path +
                                   "\r\ncurrent directory: " + current + "\r\nshow window: " +
                                   (self.show ? std::to_string(*self.show) : std::string("none")) +
                                   "\r\nprocess id: " + std::to_string(self.pid) + "\r\n");
        }));
        if (const auto sleep = NumberAfter(start.commandLine + " ", "--sleep")) {
            steps.push_back(Sleep(*sleep));
            if (start.commandLine.find(" --done") != std::string::npos) {
                steps.push_back(Act([](Context& context) {
                    context.AppendFile(FolderOf(context.start().path) + "helper-done.txt",
                                       "done\r\n");
                }));
            }
            // Returns before the chain step, so a helper does not read chain.txt and start helpers
            // of its own.
            return steps;
        }
        // A helper a line of chain.txt: "N" for setup-helper.tmp, "N NAME" for one named so.
        steps.push_back(Act([](Context& context) {
            const std::string folder = FolderOf(context.start().path);
            const auto chain = context.ReadFile(folder + "chain.txt");
            std::size_t at = 0;
            // A missing chain.txt leaves chain empty, and the loop is skipped.
            while (chain && at < chain->size()) {
                std::size_t end = chain->find('\n', at);
                // A last line without a newline runs to the end of the text; at then passes the
                // size and the loop ends.
                if (end == std::string::npos) end = chain->size();
                std::string line = chain->substr(at, end - at);
                at = end + 1;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.empty()) continue;
                const std::size_t space = line.find(' ');
                // "3000 part.tmp" starts part.tmp with --sleep 3000. A plain "3000" has no space,
                // so the default name is used and substr(0, npos) below yields the whole line as
                // the number.
                const std::string helper =
                    folder + (space == std::string::npos ? "setup-helper.tmp" : line.substr(space + 1));
                // The helper's file gets this program's own bytes before it is started, so it must
                // stay ahead of StartProgram.
                context.machine().FileAt(helper).bytes =
                    context.machine().FileAt(context.start().path).bytes;
                context.StartProgram(helper,
                                     "\"" + helper + "\" --sleep " + line.substr(0, space) + " --done",
                                     std::nullopt);
            }
        }));
        return steps;
    };
}

// Classifies the machine once, when the program is built, and captures the result by value; each
// start then builds its own steps from it. Faults change single steps, so a run differs from the
// faultless one just where the fault sits.
SimulatedPrograms::Program Launcher(const platform::MachineVersion& machine, Fault fault,
                                    std::uint32_t personMs) {
    platform::MachineVersion told = machine;
    // Must come before Classify, so that both the version line and the kind follow the false
    // version. Machines other than 5.1 are not affected.
    if (fault == Fault::kind && told.major == 5 && told.minor == 1) told.minor = 2;
    const Classified classified = Classify(told);
    return [=](const SimulatedPrograms::Start& start) {
        std::deque<Step> steps;
        if (fault == Fault::mute) return steps;
        if (fault == Fault::hang) {
            // Shown before any debug output, so a hanging launcher tells nothing and never reaches
            // its marker.
            steps.push_back(Box("Hold", "waiting for ever", SimulatedPrograms::kForever));
            return steps;
        }
        // Skips the quoted program path, so that "-s" in a folder name is not taken for the
        // switch: "C:\my-setup\launch.exe" in quotes, followed by -s, leaves " -s". The search
        // starts at 1 to pass the opening quote. Without a quote the whole line is searched.
        const std::string tail = start.commandLine.substr(start.commandLine.find('"', 1) + 1);
        const bool silent = tail.find("-s") != std::string::npos || tail.find("-S") != std::string::npos;
        const bool debug = tail.find("-dbg") != std::string::npos || tail.find("-DBG") != std::string::npos;
        // Its own folder becomes its current one, and so the installer's.
        steps.push_back(Act([](Context& context) {
            context.SetCurrentFolder(FolderOf(context.start().path));
        }));
        Step first = Output("");
        // Replaces the text Output built, since the classified line goes out exactly as the
        // launcher's code wrote it.
        first.text = classified.line;
        steps.push_back(first);
        if (Launches(classified.kind)) {
            steps.push_back(Output("kind " + std::to_string(classified.kind) +
                                   " starts the installer and waits for it by " +
                                   WaitMethodName(WaitMethodFor(classified.kind))));
            const std::string folder = FolderOf(start.path);
            const std::string line = "\"" + folder + "Setup.exe\"" +
                                     (silent ? " -s -f2\"c:\\csb.log\"" : "");
            // Comes before the start, so in debug mode the installer waits until the person has
            // closed the box.
            if (debug) steps.push_back(Box("Run", line, personMs));
            steps.push_back(Output("starting " + line));
            steps.push_back(Act([=](Context& context) {
                // The show value is 0 for hidden and 1 for a normal window. A pid of 0 means the
                // start failed; that is reported, and the wait, pause and marker still follow.
                const std::uint32_t pid = context.StartProgram(folder + "Setup.exe", line,
                                                               fault == Fault::shown ? 1u : 0u);
                context.Then(Output(pid != 0 ? "WinExec returned 33: the installer started"
                                             : "WinExec returned 2: the installer did not start"));
            }));
            if (fault == Fault::nowait) {
                // Words the result like a real first pass, but without sleeping or looking, so the
                // pause and the marker can come while the installer still runs.
                steps.push_back(Output("pass 1: no installer process left, the wait took 1 pass"));
            } else {
                // The first look comes one pass after the start. A Setup.exe that lives 2500 ms is
                // seen at about 1 and 2 seconds, and the third pass finds nothing and reports 3
                // passes.
                steps.push_back(Sleep(kPassMs));
                // Made anew for each start, so two runs of one launcher do not share a count.
                auto pass = std::make_shared<int>(0);
                auto holding = std::make_shared<std::string>();
                steps.push_back(Act([pass, holding](Context& context) { Pass(context, pass, holding); }));
            }
            if (debug) steps.push_back(Box("msg", "finish", personMs));
        } else {
            steps.push_back(Output("kind " + std::to_string(classified.kind) +
                                   " starts no installer: only the pause and the marker follow"));
        }
        // Placed after the wait and ahead of the final pause and the marker.
        if (fault == Fault::crash) {
            Step crash;
            crash.kind = Step::Kind::raise;
            crash.code = kAccessViolation;
            steps.push_back(crash);
        }
        steps.push_back(Sleep(kFinalPauseMs));
        steps.push_back(Act([fault](Context& context) { WriteMarker(context, fault); }));
        // Sits between the marker and the exit, so the marker is already there while the process
        // still lives.
        if (fault == Fault::linger) steps.push_back(Sleep(kLingerMs));
        Step exit;
        exit.kind = Step::Kind::exit;
        steps.push_back(exit);
        return steps;
    };
}

}  // namespace check_programs
