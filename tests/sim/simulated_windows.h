#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/windows_api.h"

// A Windows scripted per test: version record, WOW64, libraries and their functions, a process
// table with per-process quirks, files, a code page, and a virtual clock that sleeps advance.
// Every call that shows or starts something is recorded.
class SimulatedWindows final : public platform::WindowsApi {
public:
    enum class CodePage { Western1252, Japanese932 };

    struct Process {
        std::uint32_t pid = 0;
        std::string name;
        bool canOpen = true;        // OpenProcess with query and memory-read access succeeds
        bool modulesListed = true;  // EnumProcessModules succeeds
        bool nameReadable = true;   // GetModuleBaseNameA succeeds
        std::optional<std::uint64_t> endsAtMs;  // the process is gone from this clock time on
    };

    struct File {
        std::string bytes;
        bool lockedByOther = false;  // another process holds it without sharing
        bool failOpen = false;
        bool failWrite = false;
        bool shortWrite = false;  // a write puts out one byte less than asked
        bool failClose = false;
        bool failInformation = false;  // its attributes and links cannot be read
        bool directory = false;        // a folder of that name: opening it as a file is refused
        std::uint32_t links = 1;       // hard links: other names of the same file elsewhere
        // A symbolic link to this path: an open follows it unless told to open the link itself.
        std::string linkTarget;
    };

    struct FileOpen {
        std::string path;
        std::uint32_t access = 0;
        std::uint32_t flagsAndAttributes = 0;
    };

    struct MessageBox {
        std::string text;
        std::string caption;
        std::uint64_t atMs = 0;
    };

    struct Launch {
        std::string commandLine;
        std::uint32_t show = 0;
        std::uint64_t atMs = 0;
    };

    SimulatedWindows();

    // --- the script -----------------------------------------------------------------------
    std::string commandLine = "\"C:\\pkg\\launch.exe\"";
    std::string modulePath = "C:\\pkg\\launch.exe";
    // Older Windows copy a path that fills the buffer without its terminating zero.
    bool moduleNameUnterminated = false;
    platform::VersionRecord version{5, 1, 1};
    bool versionQueryFails = false;
    bool wow64 = false;
    std::string systemDirectory = "C:\\WINDOWS\\system32";
    bool systemDirectoryFails = false;
    bool failEnumProcesses = false;
    bool failToolhelpSnapshot = false;
    bool failProcess32First = false;
    CodePage codePage = CodePage::Western1252;
    std::vector<Process> processes;
    std::map<std::string, File> files;  // keyed by the path in lower case
    // What WinExec starts: the image named by the command line, living this long; none if unset.
    std::optional<std::uint64_t> launchedLifetimeMs;
    // Runs at each sleep, after the clock moved on, for scripts that change the world over time.
    std::function<void(SimulatedWindows&)> onSleep;

    // Libraries by name as LoadLibraryA is given it (compared without case), with their functions.
    void AddLibrary(const std::string& name, const std::set<std::string>& functions);
    void RemoveLibrary(const std::string& name);
    void RemoveFunction(const std::string& library, const std::string& function);
    // The process-status library where the system directory holds it, with all its functions.
    std::string PsapiPath() const;
    Process& AddProcess(const std::string& name);
    File& FileAt(const std::string& path);
    bool HasFile(const std::string& path) const;

    // --- what happened ----------------------------------------------------------------------
    std::uint64_t nowMs = 0;
    std::vector<std::uint32_t> sleeps;
    std::vector<MessageBox> messageBoxes;
    std::vector<Launch> launches;
    std::vector<std::string> librariesLoaded;
    std::vector<FileOpen> fileOpens;
    std::vector<std::string> debugOutput;  // each line as handed out, line end included
    std::vector<std::uint32_t> errorModes;
    std::string currentDirectory = "C:\\";
    int openHandles() const { return static_cast<int>(handles_.size()); }
    int loadedLibraries() const;

    // --- the seam ---------------------------------------------------------------------------
    const char* GetCommandLineA() override;
    std::uint32_t SetErrorMode(std::uint32_t mode) override;
    std::uint32_t GetModuleFileNameA(char* buffer, std::uint32_t size) override;
    bool SetCurrentDirectoryA(const char* path) override;
    bool GetVersionExA(platform::VersionRecord& record) override;
    platform::ModuleHandle LoadLibraryA(const char* name) override;
    platform::FunctionAddress GetProcAddress(platform::ModuleHandle library,
                                             const char* name) override;
    bool FreeLibrary(platform::ModuleHandle library) override;
    std::uint32_t GetSystemDirectoryA(char* buffer, std::uint32_t size) override;
    platform::Handle GetCurrentProcess() override;
    bool IsWow64Process(platform::FunctionAddress function, platform::Handle process,
                        int& wow64) override;
    std::uint32_t WinExec(const char* commandLine, std::uint32_t show) override;
    void Sleep(std::uint32_t milliseconds) override;
    int MessageBoxA(const char* text, const char* caption) override;
    bool EnumProcesses(platform::FunctionAddress function, std::uint32_t* ids, std::uint32_t bytes,
                       std::uint32_t& bytesReturned) override;
    platform::Handle OpenProcess(std::uint32_t access, bool inherit, std::uint32_t pid) override;
    bool EnumProcessModules(platform::FunctionAddress function, platform::Handle process,
                            platform::ModuleHandle* modules, std::uint32_t bytes,
                            std::uint32_t& bytesNeeded) override;
    std::uint32_t GetModuleBaseNameA(platform::FunctionAddress function, platform::Handle process,
                                     platform::ModuleHandle module, char* name,
                                     std::uint32_t size) override;
    bool CloseHandle(platform::Handle handle) override;
    platform::Handle CreateToolhelp32Snapshot(std::uint32_t flags, std::uint32_t pid) override;
    bool Process32First(platform::Handle snapshot,
                        platform::ToolhelpProcessRecord& record) override;
    bool Process32Next(platform::Handle snapshot, platform::ToolhelpProcessRecord& record) override;
    platform::Handle CreateFileA(const char* path, std::uint32_t access, std::uint32_t share,
                                 std::uint32_t disposition,
                                 std::uint32_t flagsAndAttributes) override;
    bool GetFileInformationByHandle(platform::Handle file,
                                    platform::FileInformation& information) override;
    bool WriteFile(platform::Handle file, const void* data, std::uint32_t size,
                   std::uint32_t& written) override;
    std::uint32_t GetLastError() override;
    void OutputDebugStringA(const char* text) override;
    bool IsDBCSLeadByte(std::uint8_t byte) override;
    void CharUpperBuffA(char* character, std::uint32_t length) override;

private:
    struct Library {
        std::string name;
        std::set<std::string> functions;
        int loads = 0;
    };
    struct OpenHandle {
        enum Kind { process, snapshot, file } kind = process;
        std::uint32_t pid = 0;                // process
        std::vector<Process> snapshotTable;  // snapshot
        std::size_t next = 0;                 // snapshot
        std::string fileKey;                  // file
        std::uint32_t share = 0;              // file
        std::size_t position = 0;             // file
        std::uint32_t access = 0;             // file
    };

    std::vector<Process> LiveProcesses() const;
    const Process* FindLive(std::uint32_t pid) const;
    platform::Handle NewHandle(OpenHandle handle);
    OpenHandle* Find(platform::Handle handle, OpenHandle::Kind kind);
    std::string CheckedFunction(platform::FunctionAddress function) const;
    void StartImageOf(const std::string& commandLine);
    // Leaves an error code for GetLastError and answers false, as a failing call does.
    bool Fail(std::uint32_t error);

    std::vector<Library> libraries_;  // a module handle is 1 + the index
    std::map<platform::FunctionAddress, std::string> functionNames_;
    std::map<platform::Handle, OpenHandle> handles_;
    mutable std::unordered_map<std::uint32_t, std::size_t> pidIndex_;
    platform::Handle nextHandle_ = 0x100;
    std::uint32_t nextPid_ = 1000;
    std::uint32_t lastError_ = 0;
};
