/*
 * Gives the contract tests a world made of real Windows calls, on Windows or under Wine.
 * PlaceChild copies the running program to a path, so parent and child are one executable, told
 * apart by their command lines. Files held open stay in a map until they are released or the world
 * ends.
 */
#include <windows.h>

#include <map>
#include <string>

#include "contract/check_contract_world.h"
#include "platform/real_check_windows.h"

namespace {

std::string ProgramPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

class RealCheckWorld final : public CheckContractWorld {
public:
    RealCheckWorld() {
        char temp[MAX_PATH] = {};
        GetTempPathA(sizeof temp, temp);
        temp_ = temp;
    }
    ~RealCheckWorld() override {
        for (auto& held : held_) CloseHandle(held.second);
    }

    platform::CheckWindows& Windows() override { return windows_; }
    std::uint32_t OwnPid() override { return GetCurrentProcessId(); }
    // A scratch folder of its own for each path, new: Wine gives out process identifiers again in
    // a prefix that is used for more than one run.
    std::string Scratch(const std::string& name) override {
        std::string folder;
        // A name already taken moves on to the next number; another error ends the loop instead of
        // repeating it.
        do {
            folder = temp_ + "launchcheck-contract-" + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(counter_++);
        } while (!CreateDirectoryA(folder.c_str(), nullptr) &&
                 GetLastError() == ERROR_ALREADY_EXISTS);
        return folder + "\\" + name;
    }
    void PlaceChild(const std::string& path) override {
        CopyFileA(ProgramPath().c_str(), path.c_str(), FALSE);
    }
    bool Hold(const std::string& path, bool shareRead) override {
        // The holder never shares writing, so a second Hold of a file still held fails here and
        // cannot overwrite the handle kept in held_.
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, shareRead ? FILE_SHARE_READ : 0,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        held_[path] = file;
        return true;
    }
    void Release(const std::string& path) override {
        CloseHandle(held_[path]);
        // The entry must go with its handle, or the destructor would close that handle a second
        // time.
        held_.erase(path);
    }
    bool MakeHardLink(const std::string& existing, const std::string& newPath) override {
        return CreateHardLinkA(newPath.c_str(), existing.c_str(), nullptr) != FALSE;
    }
    bool HasDesktop() override {
        // Under Wine, windows show only where a display is named; Windows always has a desktop.
        char display[64] = {};
        // A value longer than the buffer still counts, for the call then returns the size needed;
        // a missing one gives 0.
        return !OnWine() || GetEnvironmentVariableA("DISPLAY", display, sizeof display) > 0;
    }
    bool OnWine() override {
        const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }
    platform::ProcessDetails DetailsAsBeforeVista(std::uint32_t pid) override {
        return windows_.DetailsByProcessStatus(pid);
    }

private:
    platform::RealCheckWindows windows_;
    std::string temp_;
    std::map<std::string, HANDLE> held_;
    static inline int counter_ = 0;
};

}  // namespace

std::unique_ptr<CheckContractWorld> MakeCheckContractWorld() {
    return std::make_unique<RealCheckWorld>();
}
