#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "check/launchcheck_app.h"
#include "sim/check_programs.h"
#include "sim/sim_machine.h"
#include "sim/sim_programs.h"
#include "sim/simulated_check_windows.h"

// Machines as launchcheck reads their version.
inline const platform::MachineVersion kXp{5, 1, 2600, 1, false};
inline const platform::MachineVersion kWindows7{6, 1, 7601, 1, false};

// A time well before the run, as a detection rule may read it.
inline constexpr std::uint64_t kOldTime =
    SimulatedMachine::kClockStart - 86400ull * 10000000 * 30;

// A machine as a packager sets it up for launchcheck: launchcheck.exe and launch.exe side by side
// in C:\pkg, a temporary folder, and the programs the machine can run (the stand-in installer
// launchcheck carries, and the launcher, with a fault if one is planted). Each Start() is one
// start of launchcheck on it; a test may start it again after one was killed.
struct CheckMachine {
    static constexpr char kLauncher[] = "C:\\pkg\\launch.exe";
    static constexpr char kMarker[] = "c:\\csb.log";
    static constexpr char kJournal[] = "c:\\csb.log.launchcheck-journal";

    explicit CheckMachine(platform::MachineVersion machineVersion = kXp,
                          check_programs::Fault fault = check_programs::Fault::none)
        : version(machineVersion) {
        programs.images[check_programs::kStandInImage] = check_programs::StandInInstaller();
        programs.images[check_programs::kLauncherImage] =
            check_programs::Launcher(version, fault);
        machine.FileAt(kLauncher).bytes = check_programs::kLauncherImage;
        machine.FileAt("C:\\pkg\\launchcheck.exe").bytes = "launchcheck";
        machine.AddFolder("C:\\Temp");
    }

    std::unique_ptr<SimulatedCheckWindows> Start() {
        auto windows = std::make_unique<SimulatedCheckWindows>(machine, programs);
        windows->version = version;
        windows->standInImage = check_programs::kStandInImage;
        return windows;
    }

    // The processes that run now, but for the system's and launchcheck's own.
    std::vector<std::string> Running() const {
        std::vector<std::string> names;
        for (const auto& process : machine.LiveProcesses()) {
            if (process.name != "launchcheck.exe") names.push_back(process.name);
        }
        return names;
    }

    // The self-test's folders in the temporary folder.
    std::vector<std::string> WorkFolders() const {
        std::vector<std::string> found;
        for (const std::string& folder : machine.FoldersInside("c:\\temp")) {
            if (folder.find("launchcheck-") != std::string::npos) found.push_back(folder);
        }
        for (const std::string& file : machine.FilesInside("c:\\temp")) {
            if (file.find("launchcheck-") != std::string::npos &&
                file.find("launchcheck-report") == std::string::npos) {
                found.push_back(file);
            }
        }
        return found;
    }

    platform::MachineVersion version;
    SimulatedMachine machine;
    SimulatedPrograms programs{machine};
};

// What RunCheck gives for a launchcheck that was killed: it gave no exit code of its own.
constexpr int kKilled = -9;

// One start of launchcheck, to its end or its kill: its exit code.
inline int RunCheck(SimulatedCheckWindows& windows, const std::vector<std::string>& arguments) {
    try {
        const int code = check::RunLaunchCheck(windows, arguments);
        windows.Exit();
        return code;
    } catch (const SimulatedCheckWindows::Killed&) {
        return kKilled;
    }
}

// What a program printed, a line a row, for a failure's message.
inline std::string Printed(const SimulatedCheckWindows& windows) {
    std::string text;
    for (const std::string& line : windows.out) text += "  out| " + line + "\n";
    for (const std::string& line : windows.err) text += "  err| " + line + "\n";
    return text;
}
