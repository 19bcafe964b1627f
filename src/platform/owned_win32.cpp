/*
 * Closes real Win32 handles, each kind with its own call, turning the BOOL result into
 * Owned::Close's bool.
 */
#include "platform/owned.h"

#include <windows.h>

namespace platform {

bool KernelCloser::Close(Value handle) { return ::CloseHandle(handle) != FALSE; }

bool SearchCloser::Close(Value handle) { return ::FindClose(handle) != FALSE; }

bool LibraryCloser::Close(Value handle) {
    return ::FreeLibrary(static_cast<HMODULE>(handle)) != FALSE;
}

}  // namespace platform
