#pragma once

#include "platform/windows_api.h"
#include "launch/procwatch/process_list.h"

// Both snapshots rebuild the list only once they know they can enumerate; a snapshot that fails
// before that keeps the previous list.

// Through the process-status library. Lists only processes that can be opened for query and
// memory read and whose first module can be listed. Every failure is silent.
void SnapshotByPsapi(platform::WindowsApi& windows, ProcessList& list);

// Through the kernel's tool-help snapshot: every process. A failure to take the snapshot or to
// read its first process is shown in a box captioned "Msg" and returns false.
bool SnapshotByToolhelp(platform::WindowsApi& windows, ProcessList& list);
