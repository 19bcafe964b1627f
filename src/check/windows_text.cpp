/*
 * Words Windows errors and describes a program file by path, version and SHA-256; a failed lookup
 * is told in its place, so the other is still shown.
 */
#include "check/windows_text.h"

#include "check/sha256.h"

namespace check {

std::string ErrorText(platform::WinError error) { return "Windows error " + std::to_string(error); }

std::string ProgramText(platform::CheckWindows& windows, const std::string& path) {
    // An empty version without an error means the file has no version resource.
    const platform::Answer<std::string> version = windows.FileVersion(path);
    const platform::Answer<std::string> bytes = windows.ReadFile(path);
    return path + ", version " +
           (!version.ok()          ? "unknown (" + ErrorText(version.error) + ")"
            : version.value.empty() ? std::string("none (no version resource)")
                                    : version.value) +
           ", SHA-256 " +
           (bytes.ok() ? Sha256Hex(bytes.value) : "unknown (" + ErrorText(bytes.error) + ")");
}

}  // namespace check
