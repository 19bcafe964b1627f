/*
 * Fills a process list with the name and identifier of each process that one tool-help snapshot
 * yields. When the snapshot or its first record fails, a message box tells which, and the result
 * is false.
 */
#include <cstring>

#include "platform/owned.h"
#include "procwatch/snapshot.h"

namespace {

constexpr char kFailureCaption[] = "Msg";

void AppendEntry(const platform::ToolhelpProcessRecord& record, ProcessList& list) {
    auto entry = std::make_unique<ProcessEntry>();
    // The length is bounded by the array, so a name that fills all 260 bytes without a terminating
    // zero is not read past its end.
    entry->name.assign(record.exeFile, strnlen(record.exeFile, sizeof record.exeFile));
    entry->pid = record.pid;
    list.push_back(std::move(entry));
}

}  // namespace

bool SnapshotByToolhelp(platform::WindowsApi& windows, ProcessList& list) {
    platform::OwnedHandle snapshot(windows,
                                   windows.CreateToolhelp32Snapshot(platform::kSnapProcess, 0));
    if (!snapshot.IsValid()) {
        windows.MessageBoxA("CreateToolhelp32Snapshot fail !!", kFailureCaption);
        return false;
    }
    platform::ToolhelpProcessRecord record;
    if (!windows.Process32First(snapshot.Get(), record)) {
        windows.MessageBoxA("Process32First fail !!", kFailureCaption);
        return false;
    }
    // Cleared only now, so that a failure above leaves the caller's previous entries in place.
    ClearProcessList(list);
    // Process32First has already filled the record, so it is appended before the next one is
    // fetched.
    do {
        AppendEntry(record, list);
    } while (windows.Process32Next(snapshot.Get(), record));
    return true;
}
