#pragma once

#include <string>

namespace check {

// The SHA-256 of bytes, in lower-case hex: what a report says of the launcher it ran, to compare
// with a release's SHA256SUMS. Written here because the Windows that launchcheck runs on (2000
// and XP before SP3) offer no SHA-256 of their own.
std::string Sha256Hex(const std::string& bytes);

}  // namespace check
