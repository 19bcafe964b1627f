#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/windows_api.h"
#include "sim/sim_machine.h"

// A Windows scripted per test: version record, WOW64, libraries and their functions, a process
// table with per-process quirks, files and folders, a code page, and a virtual clock that sleeps
// advance. Every call that shows, starts, loads or opens something is recorded, with how it was
// asked, and the program's acts are kept in order on the clock (timeline).
//
// It is as strict as Windows: a call whose arguments Windows refuses (a process handle without the
// right a query needs, a snapshot without processes, two opens whose sharing clashes, a write
// through a handle opened without write access, a folder that does not exist, a library that is
// no longer loaded) fails here too, with Windows' error code, and every failing call leaves one.
// Names are resolved as Windows resolves them: a library or file name against the current drive
// and folder, a bare library name along the search order. The program's own process is always
// listed, as on Windows. An argument it does not model (an access right, a flag, a disposition it
// does not know) stops the test with a message instead of a guess. Its starting state is not what
// the program must establish: the current directory is the system directory, as for a program
// that a service starts.
class SimulatedWindows final : public platform::WindowsApi {
    // Declared first: the public references below lead into the machine.
    std::unique_ptr<SimulatedMachine> ownMachine_;
    SimulatedMachine& machine_;

public:
    enum class CodePage { Western1252, Japanese932 };

    using Process = SimulatedMachine::Process;
    using Holder = SimulatedMachine::Holder;
    using File = SimulatedMachine::File;

    // One act of the program, at the clock time it happened: "Sleep 1000", "WinExec <line>",
    // "MessageBoxA <caption>: <text>", "EnumProcesses", "CreateToolhelp32Snapshot",
    // "CreateFileA <path>", "WriteFile <n> bytes".
    struct Act {
        std::uint64_t atMs = 0;
        std::string what;
        bool operator==(const Act& other) const {
            return atMs == other.atMs && what == other.what;
        }
    };

    struct FileOpen {
        std::string path;
        std::uint32_t access = 0;
        std::uint32_t share = 0;
        std::uint32_t disposition = 0;
        std::uint32_t flagsAndAttributes = 0;
    };

    struct ProcessOpen {
        std::uint32_t pid = 0;
        std::uint32_t access = 0;
        bool inherit = false;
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
        std::string currentDirectory;  // the one the started program inherits
    };

    // The virtual clock never gets this far in a run that ends: a wait that would go on for ever
    // stops the test here instead of hanging it.
    static constexpr std::uint64_t kClockLimitMs = 2ull * 60 * 60 * 1000;

    // A machine of its own, or one that another simulated program runs on too.
    SimulatedWindows();
    explicit SimulatedWindows(SimulatedMachine& machine);
    SimulatedWindows(const SimulatedWindows&) = delete;
    SimulatedWindows& operator=(const SimulatedWindows&) = delete;

    SimulatedMachine& Machine() { return machine_; }

    // --- the script -----------------------------------------------------------------------
    std::string commandLine = "\"C:\\pkg\\launch.exe\"";
    std::string modulePath = "C:\\pkg\\launch.exe";
    // Older Windows copy a path that fills the buffer without its terminating zero.
    bool moduleNameUnterminated = false;
    platform::VersionRecord version{5, 1, 1};
    bool versionQueryFails = false;
    bool wow64 = false;
    // Entering a directory that exists is refused (no right to traverse it).
    bool currentDirectoryRefused = false;
    std::string& systemDirectory;  // the machine's
    bool systemDirectoryFails = false;
    bool failEnumProcesses = false;
    bool failToolhelpSnapshot = false;
    bool failProcess32First = false;
    CodePage codePage = CodePage::Western1252;
    std::vector<Process>& processes;          // the machine's
    std::map<std::string, File>& files;       // the machine's, keyed by the path in lower case
    // What WinExec starts: the image named by the command line, living this long; none if unset.
    std::optional<std::uint64_t> launchedLifetimeMs;
    // Runs at each sleep, after the clock moved on, for scripts that change the world over time.
    std::function<void(SimulatedWindows&)> onSleep;

    // Library files by their full path (compared without case), with their functions. Kernel32
    // is loaded before the program runs and stays loaded; every other library only while the
    // program holds a load of it.
    void AddLibrary(const std::string& path, const std::set<std::string>& functions);
    void RemoveLibrary(const std::string& path);
    void RemoveFunction(const std::string& library, const std::string& function);
    // Kernel32 and the process-status library where the system directory holds them.
    std::string KernelPath() const;
    std::string PsapiPath() const;
    Process& AddProcess(const std::string& name);
    // The file at a full path, made empty when there is none; its folders then exist.
    File& FileAt(const std::string& path);
    bool HasFile(const std::string& path) const;
    // Gives an existing file a second name: both names then lead to the same data.
    bool AddHardLink(const std::string& existing, const std::string& newPath);
    // A folder; opening it as a file is refused.
    void AddFolder(const std::string& path);
    bool FolderExists(const std::string& path) const;
    // This program's own process: always listed, named after its module.
    std::uint32_t OwnPid() const { return ownPid_; }

    // --- what happened ----------------------------------------------------------------------
    std::uint64_t& nowMs;  // the machine's clock
    std::vector<std::uint32_t> sleeps;
    std::vector<MessageBox> messageBoxes;
    std::vector<Launch> launches;
    std::vector<std::string> librariesLoaded;  // each name as LoadLibraryA was given it
    std::vector<std::string> libraryFilesLoaded;  // the file each successful load resolved to
    std::vector<std::string> functionsLookedUp;  // each name GetProcAddress was asked for
    std::vector<FileOpen> fileOpens;
    std::vector<ProcessOpen> processOpens;
    std::vector<std::uint32_t> snapshotFlags;  // of every tool-help snapshot taken
    std::vector<std::string> debugOutput;  // each line as handed out, line end included
    std::vector<std::uint32_t> errorModes;
    std::vector<Act> timeline;
    // Not the program's directory: the program must make that its current directory itself.
    std::string currentDirectory = "C:\\WINDOWS\\system32";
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
        std::string path;  // the key: lower case, full
        std::set<std::string> functions;
        int loads = 0;        // the program's own loads
        bool resident = false;  // loaded before the program ran, and never unloaded
        bool Loaded() const { return resident || loads > 0; }
    };
    struct OpenHandle {
        enum Kind { process, snapshot, file } kind = process;
        std::uint32_t access = 0;             // process, file
        std::uint32_t pid = 0;                // process
        std::vector<Process> snapshotTable;  // snapshot
        std::size_t next = 0;                 // snapshot
        std::uint32_t open = 0;               // file: the machine's open
        std::size_t position = 0;             // file
    };

    std::vector<Process> LiveProcesses() const;
    const Process* FindLive(std::uint32_t pid) const;
    Process OwnProcess() const;
    // A path made full as Windows makes it, against the current folder (SimulatedMachine::FullKey).
    std::string FullKey(const std::string& path) const;
    Library* LibraryAt(const std::string& key);
    Library* FindLibrary(platform::ModuleHandle library);
    // Where a bare library name is looked for, in Windows' order.
    std::vector<std::string> SearchOrder() const;
    void Record(std::string what);
    platform::Handle NewHandle(OpenHandle handle);
    OpenHandle* Find(platform::Handle handle, OpenHandle::Kind kind);
    // The live process of a process handle opened with the rights given; nullptr, with Windows'
    // error left, otherwise.
    const Process* ProcessWithRights(platform::Handle handle, std::uint32_t rights);
    // The function a looked-up address names; calling through an address never handed out, or
    // into a library no longer loaded, stops the test.
    std::string CheckedFunction(platform::FunctionAddress function) const;
    void StartImageOf(const std::string& commandLine);
    // Leaves an error code for GetLastError and answers false, as a failing call does.
    bool Fail(std::uint32_t error);

    // The command line as Windows keeps it: its terminating zero is the buffer's last byte, so
    // that reading past it is caught.
    std::unique_ptr<char[]> commandLineBuffer_;
    std::vector<Library> libraries_;  // a module handle is 1 + the index
    // Each address handed out: the library it lies in and the function's name.
    std::map<platform::FunctionAddress, std::pair<platform::ModuleHandle, std::string>> functions_;
    std::map<platform::Handle, OpenHandle> handles_;
    platform::Handle nextHandle_ = 0x100;
    std::uint32_t ownPid_ = 0;
    mutable Process ownProcess_;  // what FindLive hands out for this program's own process
    std::uint32_t lastError_ = 0;
};
