/*
 * Declares the WindowsApi implementation that talks to Windows itself. Functions that may be
 * absent are reached in a chain: LoadLibraryA gives a module, GetProcAddress an address in it, and
 * the method taking that address as its function argument makes the call, so FreeLibrary has to
 * come last. Handles travel as plain integers, and the caller owns what OpenProcess,
 * CreateToolhelp32Snapshot and CreateFileA return until it passes them to CloseHandle.
 */
#pragma once

#include "platform/windows_api.h"

namespace platform {

// The seam over the real ANSI Win32 API. Each operation is the one Windows call it is named after,
// with no logic of its own.
class RealWindows final : public WindowsApi {
public:
    // instance: this program's module, as the program entry received it.
    explicit RealWindows(void* instance) : instance_(instance) {}

    const char* GetCommandLineA() override;
    std::uint32_t SetErrorMode(std::uint32_t mode) override;
    std::uint32_t GetModuleFileNameA(char* buffer, std::uint32_t size) override;
    bool SetCurrentDirectoryA(const char* path) override;
    bool GetVersionExA(VersionRecord& record) override;
    ModuleHandle LoadLibraryA(const char* name) override;
    FunctionAddress GetProcAddress(ModuleHandle library, const char* name) override;
    bool FreeLibrary(ModuleHandle library) override;
    std::uint32_t GetSystemDirectoryA(char* buffer, std::uint32_t size) override;
    Handle GetCurrentProcess() override;
    bool IsWow64Process(FunctionAddress function, Handle process, int& wow64) override;
    std::uint32_t WinExec(const char* commandLine, std::uint32_t show) override;
    void Sleep(std::uint32_t milliseconds) override;
    int MessageBoxA(const char* text, const char* caption) override;
    // The size is in bytes, not identifiers: room for 1024 of them is 4096. When bytesReturned
    // equals bytes, the list may have been cut short.
    bool EnumProcesses(FunctionAddress function, std::uint32_t* ids, std::uint32_t bytes,
                       std::uint32_t& bytesReturned) override;
    Handle OpenProcess(std::uint32_t access, bool inherit, std::uint32_t pid) override;
    // The module handles written here are not loads made by this program, so they must not go to
    // FreeLibrary.
    bool EnumProcessModules(FunctionAddress function, Handle process, ModuleHandle* modules,
                            std::uint32_t bytes, std::uint32_t& bytesNeeded) override;
    std::uint32_t GetModuleBaseNameA(FunctionAddress function, Handle process, ModuleHandle module,
                                     char* name, std::uint32_t size) override;
    bool CloseHandle(Handle handle) override;
    Handle CreateToolhelp32Snapshot(std::uint32_t flags, std::uint32_t pid) override;
    bool Process32First(Handle snapshot, ToolhelpProcessRecord& record) override;
    bool Process32Next(Handle snapshot, ToolhelpProcessRecord& record) override;
    Handle CreateFileA(const char* path, std::uint32_t access, std::uint32_t share,
                       std::uint32_t disposition, std::uint32_t flagsAndAttributes) override;
    bool GetFileInformationByHandle(Handle file, FileInformation& information) override;
    bool WriteFile(Handle file, const void* data, std::uint32_t size,
                   std::uint32_t& written) override;
    // Read it straight after the failing call, since a later call on the same thread may overwrite
    // the code.
    std::uint32_t GetLastError() override;
    void OutputDebugStringA(const char* text) override;
    bool IsDBCSLeadByte(std::uint8_t byte) override;
    void CharUpperBuffA(char* character, std::uint32_t length) override;

private:
    // Kept as an untyped pointer so that this header needs no windows.h.
    void* instance_;
};

}  // namespace platform
