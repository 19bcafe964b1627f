/*
 * Gives the contract tests a world kept in memory, where a started program is a script of steps
 * instead of running code. The constructor fills a machine with files, a folder and processes,
 * then builds the Windows calls on it. Child turns a start's command line into its steps. Holding,
 * linking and making scratch folders change the same machine that those calls were given.
 */
#include <memory>

#include "contract/check_contract_world.h"
#include "sim/sim_machine.h"
#include "sim/sim_programs.h"
#include "sim/simulated_check_windows.h"

namespace {

using Step = SimulatedPrograms::Step;

constexpr char kChildImage[] = "contract child";

Step Exit(std::uint32_t code) {
    Step step;
    step.kind = Step::Kind::exit;
    step.code = code;
    return step;
}

// The contract program's child modes, as the real one does them (check_contract_main.cpp).
std::deque<Step> Child(const SimulatedPrograms::Start& start) {
    // The first option found decides the script; a command line with none of them gets an empty
    // one.
    std::deque<Step> steps;
    const std::string& line = start.commandLine;
    if (line.find(" --sleep ") != std::string::npos) {
        Step sleep;
        sleep.kind = Step::Kind::sleep;
        // The 9 is the length of " --sleep " with both its spaces, so " --sleep 250" gives 250 ms.
        sleep.ms = static_cast<std::uint32_t>(std::stoul(line.substr(line.find(" --sleep ") + 9)));
        steps.push_back(sleep);
        steps.push_back(Exit(kSleptExitCode));
    } else if (line.find(" --print-throw-exit") != std::string::npos) {
        Step print;
        print.kind = Step::Kind::output;
        print.text = kContractLine;
        steps.push_back(print);
        Step thrown;
        thrown.kind = Step::Kind::raise;
        thrown.code = kContractException;
        thrown.handledByProgram = true;
        steps.push_back(thrown);
        steps.push_back(Exit(kThrownExitCode));
    } else if (line.find(" --busy ") != std::string::npos) {
        Step busy;
        busy.kind = Step::Kind::busy;
        busy.ms = static_cast<std::uint32_t>(std::stoul(line.substr(line.find(" --busy ") + 8)));
        steps.push_back(busy);
        steps.push_back(Exit(kSleptExitCode));
    } else if (line.find(" --box") != std::string::npos) {
        Step box;
        box.kind = Step::Kind::box;
        box.text = kBoxCaption;
        box.detail = kBoxText;
        box.ms = SimulatedPrograms::kForever;
        steps.push_back(box);
    } else if (line.find(" --kernel-work") != std::string::npos) {
        // The simulation keeps one processor time a process: all of it counts as the kernel's.
        Step work;
        work.kind = Step::Kind::busy;
        // 10000 units of kKernelWork make one millisecond: 5000000 would give 500. The file below
        // gets the undivided figure, so a value that is no multiple of 10000 would make the two
        // differ.
        work.ms = static_cast<std::uint32_t>(kKernelWork / 10000);
        steps.push_back(work);
        Step tell;
        tell.act = [](SimulatedPrograms::Context& context) {
            const std::string path = context.start().path;
            // The file goes beside the program: for C:\scratch\1\child.exe the folder kept is
            // C:\scratch\1\, its last backslash included. This step follows the busy one, so the
            // file appears once the work is done.
            context.AppendFile(path.substr(0, path.rfind('\\') + 1) + kKernelFile,
                               std::to_string(kKernelWork) + " 0");
        };
        steps.push_back(tell);
        Step wait;
        wait.kind = Step::Kind::sleep;
        wait.ms = SimulatedPrograms::kForever;
        steps.push_back(wait);
    } else if (line.find(" --tell-debugger") != std::string::npos) {
        // The shorter option is also the start of the longer one, so this branch takes both and
        // the final s tells them apart.
        const bool andChild = line.find(" --tell-debuggers") != std::string::npos;
        Step tell;
        tell.act = [andChild](SimulatedPrograms::Context& context) {
            const std::string path = context.start().path;
            context.AppendFile(path.substr(0, path.rfind('\\') + 1) + kDebuggersFile,
                               context.Debugged() ? "debugged\n" : "not debugged\n");
            // The child gets the option without the final s, so it reports and starts no further
            // program.
            if (andChild) context.StartProgram(path, "\"" + path + "\" --tell-debugger", std::nullopt);
        };
        steps.push_back(tell);
        // Long enough for its child to tell too: the real one waits for it.
        Step wait;
        wait.kind = Step::Kind::sleep;
        wait.ms = 100;
        steps.push_back(wait);
        steps.push_back(Exit(0));
    } else if (line.find(" --tie") != std::string::npos) {
        Step tie;
        tie.act = [](SimulatedPrograms::Context& context) {
            const std::string path = context.start().path;
            // The tied program is this same image in its sleep mode; its identifier exists only
            // after the start, so the file is written second.
            const std::uint32_t pid = context.StartTied(
                path, "\"" + path + "\" --sleep " + std::to_string(kTiedLifetimeMs));
            context.AppendFile(path.substr(0, path.rfind('\\') + 1) + "tie.txt", std::to_string(pid));
        };
        steps.push_back(tie);
        Step wait;
        wait.kind = Step::Kind::sleep;
        wait.ms = SimulatedPrograms::kForever;
        steps.push_back(wait);
    }
    return steps;
}

class SimulatedCheckWorld final : public CheckContractWorld {
public:
    SimulatedCheckWorld() {
        // This key and the bytes PlaceChild writes are the same text, and must stay so for a
        // placed file to be matched with Child.
        programs_.images[kChildImage] = Child;
        machine_.FileAt("C:\\tests\\launch_check_contract_tests.exe").bytes = kChildImage;
        machine_.AddFolder("C:\\scratch");
        // The system's own processes, as Windows lists them.
        machine_.AddProcess("[System Process]").canOpen = false;
        machine_.AddProcess("smss.exe");
        windows_ = std::make_unique<SimulatedCheckWindows>(
            machine_, programs_, "C:\\tests\\launch_check_contract_tests.exe");
    }

    platform::CheckWindows& Windows() override { return *windows_; }
    std::uint32_t OwnPid() override { return windows_->OwnPid(); }
    std::string Scratch(const std::string& name) override {
        // Numbers start at 1 in each world, which has its own machine: the first call with a.exe
        // gives C:\scratch\1\a.exe.
        const std::string folder = "C:\\scratch\\" + std::to_string(++scratch_);
        machine_.AddFolder(folder);
        return folder + "\\" + name;
    }
    void PlaceChild(const std::string& path) override { machine_.FileAt(path).bytes = kChildImage; }
    bool Hold(const std::string& path, bool shareRead) override {
        // The holder is a mark on the file, not an open handle: a second Hold replaces it and
        // Release clears it.
        machine_.FileAt(path).heldBy = SimulatedMachine::Holder{0x40000000, shareRead ? 1u : 0u};
        return true;
    }
    void Release(const std::string& path) override { machine_.FileAt(path).heldBy.reset(); }
    bool MakeHardLink(const std::string& existing, const std::string& newPath) override {
        return machine_.AddHardLink(existing, newPath);
    }
    bool HasDesktop() override { return true; }
    bool OnWine() override { return false; }
    // The simulation tells a path one way, on every version.
    platform::ProcessDetails DetailsAsBeforeVista(std::uint32_t pid) override {
        return windows_->Details(pid);
    }

private:
    // Declared before programs_ and windows_, which are built from it, so that it is destroyed
    // after them.
    SimulatedMachine machine_;
    SimulatedPrograms programs_{machine_};
    std::unique_ptr<SimulatedCheckWindows> windows_;
    int scratch_ = 0;
};

}  // namespace

std::unique_ptr<CheckContractWorld> MakeCheckContractWorld() {
    return std::make_unique<SimulatedCheckWorld>();
}
