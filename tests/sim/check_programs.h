#pragma once

#include <cstdint>
#include <string>

#include "platform/check_processes.h"
#include "sim/sim_programs.h"

// The programs that launchcheck's tests run on the simulated machine, scripted after the real
// ones: the stand-in installer that launchcheck carries (demo/setup_demo.cpp), and the launcher,
// as it behaves or with one fault planted (as tests/wine/planted_faults.cpp plants them).
namespace check_programs {

// The steps a simulated program is made of: it waits, it works (uses the processor), it shows a
// box with an OK button and closes it after a time (kForever: never).
SimulatedPrograms::Step Sleep(std::uint32_t ms);
SimulatedPrograms::Step Busy(std::uint32_t ms);
SimulatedPrograms::Step Box(const std::string& caption, const std::string& text, std::uint32_t ms);

// What launchcheck carries as its stand-in installer, and what a launcher's file holds.
inline constexpr char kStandInImage[] = "stand-in installer";
inline constexpr char kLauncherImage[] = "launcher";

// The stand-in installer: it logs each start beside itself (setup-log.txt); with chain.txt
// beside it, it hands over to a copy of itself, setup-helper.tmp, that lives that long and then
// writes helper-done.txt; started with --sleep N it lives N ms, with --done it then writes
// helper-done.txt.
SimulatedPrograms::Program StandInInstaller();

enum class Fault {
    none,
    shown,   // the installer is started with its window shown
    nowait,  // the wait sees no process and takes no time
    bytes,   // the marker's last byte is wrong
    kind,    // XP is told as 5.2
    crash,   // an access violation at the final pause
    mute,    // a program that tells nothing and writes no marker (not a launcher at all)
    hang,    // the launcher never ends: it waits for ever before its job
    linger,  // the launcher stays 60 s after its marker
};

// The launcher on a machine of that version: its debug output as its own code words it (the
// version line is the real classification's), its start of Setup.exe beside it, its wait a pass
// a second for processes named setup.exe or *.tmp, its final pause, and its marker, written
// only into a plain file. -s and -dbg in its command line act as they do; in debug mode a
// person closes each box personMs after it shows.
SimulatedPrograms::Program Launcher(const platform::MachineVersion& machine,
                                    Fault fault = Fault::none, std::uint32_t personMs = 2000);

}  // namespace check_programs
