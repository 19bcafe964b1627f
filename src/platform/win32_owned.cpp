/*
 * Each closer ends in one Win32 release call whose result is dropped, so a failed close goes
 * unreported.
 */
#include "platform/win32_owned.h"

#include <windows.h>

namespace platform {

void KernelCloser::Close(void* handle) { ::CloseHandle(handle); }

void SearchCloser::Close(void* handle) { ::FindClose(handle); }

void LibraryCloser::Close(void* handle) { ::FreeLibrary(static_cast<HMODULE>(handle)); }

}  // namespace platform
