/*
 * Words what Windows answered. ProgramText asks for the version and the bytes separately, so when
 * one fails, ErrorText gives the reason in its place and the other is still told.
 */
#include "check/common/windows_text.h"

#include "check/common/sha256.h"

namespace check {

std::string ErrorText(platform::CheckWindows& windows, platform::WinError error) {
    std::string message = windows.ErrorMessage(error);
    // Windows' texts end a sentence and a line; a few hold a place for a name not given here.
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    // Ends because the replacement holds no "%1" itself.
    for (std::size_t at; (at = message.find("%1")) != std::string::npos;) message.replace(at, 2, "it");
    // Without a text from Windows the code stands alone, with no colon after it.
    return "Windows error " + std::to_string(error) + (message.empty() ? "" : ": " + message);
}

std::string ProgramText(platform::CheckWindows& windows, const std::string& path) {
    const platform::Answer<std::string> version = windows.FileVersion(path);
    const platform::Answer<std::string> bytes = windows.ReadFile(path);
    // An empty version in a good answer means no resource; only a failed query is "unknown".
    return path + ", version " +
           (!version.ok()          ? "unknown (" + ErrorText(windows, version.error) + ")"
            : version.value.empty() ? std::string("none (no version resource)")
                                    : version.value) +
           ", SHA-256 " +
           (bytes.ok() ? Sha256Hex(bytes.value) : "unknown (" + ErrorText(windows, bytes.error) + ")");
}

}  // namespace check
