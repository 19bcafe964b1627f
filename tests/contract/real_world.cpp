/*
 * Gives the contract tests a ContractWorld over the real Win32 calls. The tests reach the seam
 * through Windows(), while the file helpers beside it call Win32 or the standard streams directly,
 * so a test can set up and check files without going through the code it tests. The constructor
 * makes the scratch directory, and the paths from ScratchPath and PrepareChildImage lie in it. The
 * other file methods use the path they are given as it stands.
 */
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "contract/contract_world.h"
#include "platform/real_windows.h"

namespace {

std::string ProgramPath() {
    char path[MAX_PATH] = {};
    // A null module handle asks for the path of the running program itself.
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

class RealWorld final : public ContractWorld {
public:
    // A scratch folder of its own, new: Wine gives out process identifiers again in a prefix
    // that is used for more than one run.
    RealWorld() : windows_(GetModuleHandleA(nullptr)) {
        char temp[MAX_PATH] = {};
        GetTempPathA(sizeof temp, temp);
        // Tries names until one is new: for process 312, launch-contract-312-0, then
        // launch-contract-312-1 if the first exists. Errors other than "already exists" end the
        // loop, because another number would not cure them and the loop would never finish.
        do {
            scratch_ = std::string(temp) + "launch-contract-" +
                       std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter_++) +
                       "\\";
        } while (!CreateDirectoryA(scratch_.c_str(), nullptr) &&
                 GetLastError() == ERROR_ALREADY_EXISTS);
    }

    platform::WindowsApi& Windows() override { return windows_; }
    std::string OwnPath() override { return ProgramPath(); }
    std::string OwnImageName() override {
        const std::string path = ProgramPath();
        // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole path comes
        // back.
        return path.substr(path.rfind('\\') + 1);
    }
    // The stage says it in LAUNCH_CONTRACT_WOW64, 1 or 0; a stage that does not say stops here.
    bool RunsUnderWow64() override {
        const char* declared = std::getenv("LAUNCH_CONTRACT_WOW64");
        // Accepts exactly "0" or "1", which is why the return below can decide on the first
        // character alone.
        if (declared == nullptr || (std::strcmp(declared, "0") != 0 && std::strcmp(declared, "1") != 0)) {
            std::fprintf(stderr, "LAUNCH_CONTRACT_WOW64 must say whether the stage runs this "
                                 "program under WOW64 (1) or not (0)\n");
            // Ends the whole test program, not just the test that asked.
            std::exit(2);
        }
        return declared[0] == '1';
    }
    std::uint32_t OwnPid() override { return GetCurrentProcessId(); }
    std::string PrepareChildImage(const std::string& fileName) override {
        const std::string path = ScratchPath(fileName);
        // FALSE lets the copy replace a file that already has this name.
        CopyFileA(ProgramPath().c_str(), path.c_str(), FALSE);
        return path;
    }
    std::string ScratchPath(const std::string& fileName) override { return scratch_ + fileName; }
    void WriteWholeFile(const std::string& path, const std::string& bytes) override {
        // The stream is a temporary, so the file is flushed and closed before the method returns.
        // Binary mode keeps "\n" from becoming "\r\n".
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string ReadWholeFile(const std::string& path) override {
        std::ifstream file(path, std::ios::binary);
        // The empty braces make the end-of-stream iterator. A file that cannot be opened reads as
        // an empty string.
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    bool MakeHardLink(const std::string& existing, const std::string& newPath) override {
        // Win32 takes the new name first, the reverse of this method's order.
        return CreateHardLinkA(newPath.c_str(), existing.c_str(), nullptr) != FALSE;
    }
    void SetAttributes(const std::string& path, std::uint32_t attributes) override {
        SetFileAttributesA(path.c_str(), attributes);
    }

private:
    // Shared by the worlds of one process, so a later one starts from a number not yet tried.
    static inline int counter_ = 0;
    platform::RealWindows windows_;
    std::string scratch_;
};

}  // namespace

std::unique_ptr<ContractWorld> MakeContractWorld() { return std::make_unique<RealWorld>(); }
