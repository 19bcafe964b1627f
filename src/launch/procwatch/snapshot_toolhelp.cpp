/*
 * Copies the kernel's process snapshot into the list, one entry per record. The old list is
 * cleared only after the first record has been read, so both failure paths leave it intact for the
 * caller. The snapshot handle is owned and closes on every return.
 */
#include <cstring>
#include <memory>

#include "platform/owned.h"
#include "launch/procwatch/snapshot.h"

namespace {

// Shown whatever the debug switch says: without a snapshot the wait cannot see the installer.
constexpr char kFailureCaption[] = "Msg";
constexpr char kSnapshotFailedText[] = "CreateToolhelp32Snapshot fail !!";
constexpr char kFirstProcessFailedText[] = "Process32First fail !!";

void AppendEntry(const platform::ToolhelpProcessRecord& record, ProcessList& list) {
    auto entry = std::make_unique<ProcessEntry>();
    // The length is bounded by the field size, so a name filling the whole field without a zero
    // byte is not read past its end.
    entry->name.assign(record.exeFile, strnlen(record.exeFile, sizeof record.exeFile));
    entry->pid = record.pid;
    list.push_back(std::move(entry));
}

}  // namespace

bool SnapshotByToolhelp(platform::WindowsApi& windows, ProcessList& list) {
    platform::OwnedHandle snapshot(windows,
                                   windows.CreateToolhelp32Snapshot(platform::kSnapProcess, 0));
    if (!snapshot.IsValid()) {
        windows.MessageBoxA(kSnapshotFailedText, kFailureCaption);
        return false;
    }
    platform::ToolhelpProcessRecord record;
    if (!windows.Process32First(snapshot.Get(), record)) {
        windows.MessageBoxA(kFirstProcessFailedText, kFailureCaption);
        return false;
    }
    ClearProcessList(list);
    // Process32First has already filled the record, so it is appended before Process32Next
    // overwrites it.
    do {
        AppendEntry(record, list);
    } while (windows.Process32Next(snapshot.Get(), record));
    return true;
}
