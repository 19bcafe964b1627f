/*
 * Gives the contract tests a ContractWorld over one SimulatedWindows object, which holds the
 * files, processes and settings. The constructor fills in the program's path, the scratch folder
 * and a few system processes. The helpers then read or change that same object, so what they do is
 * seen at once through Windows().
 */
#include "contract/contract_world.h"
#include "sim/simulated_windows.h"

namespace {

class SimulatedWorld final : public ContractWorld {
public:
    SimulatedWorld() {
        windows_.modulePath = "C:\\tests\\launch_unit_tests";
        windows_.AddFolder("C:\\scratch");
        windows_.AddProcess("System");
        // Both changes go to the process added last, so they must come before smss.exe is added.
        windows_.processes.back().canOpen = false;
        windows_.processes.back().name = "[System Process]";
        windows_.AddProcess("smss.exe");
    }

    platform::WindowsApi& Windows() override { return windows_; }
    std::string OwnPath() override { return windows_.modulePath; }
    // Must stay equal to the last part of modulePath set in the constructor.
    std::string OwnImageName() override { return "launch_unit_tests"; }
    bool RunsUnderWow64() override { return windows_.wow64; }
    std::uint32_t OwnPid() override { return windows_.OwnPid(); }
    std::string PrepareChildImage(const std::string& fileName) override {
        // Sets how long launched programs live and writes no file; the path alone is returned.
        windows_.launchedLifetimeMs = kChildLifetimeMs;
        return ScratchPath(fileName);
    }
    std::string ScratchPath(const std::string& fileName) override {
        return "C:\\scratch\\" + fileName;
    }
    void WriteWholeFile(const std::string& path, const std::string& bytes) override {
        windows_.FileAt(path).bytes = bytes;
    }
    std::string ReadWholeFile(const std::string& path) override {
        return windows_.FileAt(path).bytes;
    }
    bool MakeHardLink(const std::string& existing, const std::string& newPath) override {
        return windows_.AddHardLink(existing, newPath);
    }
    void SetAttributes(const std::string& path, std::uint32_t attributes) override {
        windows_.FileAt(path).attributes = attributes;
    }

private:
    SimulatedWindows windows_;
};

}  // namespace

// The real world defines this same function, so a test program can link just one of the two.
std::unique_ptr<ContractWorld> MakeContractWorld() { return std::make_unique<SimulatedWorld>(); }
