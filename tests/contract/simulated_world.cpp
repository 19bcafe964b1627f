#include "contract/contract_world.h"
#include "sim/simulated_windows.h"

namespace {

class SimulatedWorld final : public ContractWorld {
public:
    SimulatedWorld() : self_(windows_.AddProcess("launch_unit_tests").pid) {
        windows_.AddProcess("System");
        windows_.processes.back().canOpen = false;
        windows_.processes.back().name = "[System Process]";
    }

    platform::WindowsApi& Windows() override { return windows_; }
    std::string OwnImageName() override { return "launch_unit_tests"; }
    std::uint32_t OwnPid() override { return self_; }
    std::string PrepareChildImage(const std::string& fileName) override {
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
        if (!windows_.HasFile(existing) || windows_.HasFile(newPath)) return false;
        SimulatedWindows::File& file = windows_.FileAt(existing);
        ++file.links;
        windows_.FileAt(newPath) = file;
        return true;
    }

private:
    SimulatedWindows windows_;
    std::uint32_t self_;
};

}  // namespace

std::unique_ptr<ContractWorld> MakeContractWorld() { return std::make_unique<SimulatedWorld>(); }
