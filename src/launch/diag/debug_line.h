#pragma once

#include <cstdint>
#include <string>

#include "platform/windows_api.h"

// The launcher's debug output: what it read, decided and did, for a debugger or debug-output
// viewer on a machine nobody sits at. Every line carries the same prefix, so that a viewer's
// filter finds the launcher's lines among everyone else's. Callers say what happened; the line is
// put together here and handed out when the statement ends:
//
//   diag::DebugLine(windows) << "WinExec returned " << result;
namespace diag {

inline constexpr char kPrefix[] = "launch: ";

class DebugLine {
public:
    explicit DebugLine(platform::WindowsApi& windows);
    DebugLine(const DebugLine&) = delete;
    DebugLine& operator=(const DebugLine&) = delete;
    ~DebugLine();

    DebugLine& operator<<(const char* text);
    DebugLine& operator<<(const std::string& text);
    DebugLine& operator<<(std::uint32_t number);

private:
    platform::WindowsApi& windows_;
    std::string line_;
};

}  // namespace diag
