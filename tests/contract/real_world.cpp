#include <windows.h>

#include <fstream>
#include <iterator>

#include "contract/contract_world.h"
#include "platform/real_windows.h"

namespace {

std::string OwnPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

class RealWorld final : public ContractWorld {
public:
    RealWorld() : windows_(GetModuleHandleA(nullptr)) {
        char temp[MAX_PATH] = {};
        GetTempPathA(sizeof temp, temp);
        scratch_ = std::string(temp) + "launch-contract-" + std::to_string(GetCurrentProcessId()) +
                   "-" + std::to_string(counter_++) + "\\";
        CreateDirectoryA(scratch_.c_str(), nullptr);
    }

    platform::WindowsApi& Windows() override { return windows_; }
    std::string OwnImageName() override {
        const std::string path = OwnPath();
        return path.substr(path.rfind('\\') + 1);
    }
    std::uint32_t OwnPid() override { return GetCurrentProcessId(); }
    std::string PrepareChildImage(const std::string& fileName) override {
        const std::string path = ScratchPath(fileName);
        CopyFileA(OwnPath().c_str(), path.c_str(), FALSE);
        return path;
    }
    std::string ScratchPath(const std::string& fileName) override { return scratch_ + fileName; }
    void WriteWholeFile(const std::string& path, const std::string& bytes) override {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string ReadWholeFile(const std::string& path) override {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    bool MakeHardLink(const std::string& existing, const std::string& newPath) override {
        return CreateHardLinkA(newPath.c_str(), existing.c_str(), nullptr) != FALSE;
    }

private:
    static inline int counter_ = 0;
    platform::RealWindows windows_;
    std::string scratch_;
};

}  // namespace

std::unique_ptr<ContractWorld> MakeContractWorld() { return std::make_unique<RealWorld>(); }
