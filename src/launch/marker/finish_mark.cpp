/*
 * Opens the marker file, judges what was opened where links can exist, then writes and closes it.
 * Each failing step arrives as a CFileException and becomes one debug line. The kind in g_nOsKind
 * must be settled beforehand, since it decides whether the check is made.
 */
#include "launch/marker/finish_mark.h"

#include <string>

#include "launch/diag/debug_line.h"
#include "launch/framework/file.h"
#include "launch/os/os_kind.h"

namespace {

using framework::CFile;
using framework::CFileException;

// The zero byte is part of the array, so sizeof gives the full 10 bytes to write; the success
// message states that number as fixed text.
constexpr char kFinishMark[10] = {'f', 'i', 'n', 'i', 's', 'h', ' ', '!', '!', '\0'};
constexpr std::uint32_t kMarkerOpenFlags =
    CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::shareExclusive;

bool HasLinks(OsKind kind) { return kind != OS_WIN98 && kind != OS_WINME; }

// Why the opened file is no place for the marker; empty when it is a plain file.
std::string Refusal(const platform::FileInformation& information) {
    // Tested before the directory bit because a junction carries both attributes, and this reason
    // is the more exact one.
    if ((information.attributes & platform::kFileAttributeReparsePoint) != 0) {
        return "is a symbolic link, junction or other reparse point";
    }
    if ((information.attributes & platform::kFileAttributeDirectory) != 0) return "is a directory";
    if (information.links != 1) return "has " + std::to_string(information.links) + " hard links";
    return std::string();
}

// Each text is completed by the path and the error: closeFailed reads "marker written, but closing
// c:\csb.log failed, Windows error" and the number.
const char* FailedStep(CFileException::Cause cause) {
    switch (cause) {
    case CFileException::openFailed: return "not written: opening";
    case CFileException::statusFailed: return "not written: examining";
    case CFileException::writeFailed: return "not written: writing";
    case CFileException::diskFull: return "not fully written: the disk may be full, writing";
    case CFileException::closeFailed: return "written, but closing";
    }
    return "not written:";
}

}  // namespace

void WriteFinishMark(platform::WindowsApi& windows) {
    const bool plainFileOnly = HasLinks(g_nOsKind);
    try {
        CFile file(windows, kFinishMarkPath,
                   kMarkerOpenFlags | (plainFileOnly ? CFile::osOpenReparsePoint : 0u));
        if (plainFileOnly) {
            // The query goes through the open handle, not the path, so the file examined is the
            // very one written below, even if the path is changed in between.
            const std::string refusal = Refusal(file.GetInformation());
            if (!refusal.empty()) {
                diag::DebugLine(windows) << "marker not written: " << kFinishMarkPath << " "
                                         << refusal;
                return;
            }
        }
        file.Write(kFinishMark, sizeof kFinishMark);
        // Closed explicitly so that a failure is reported; the destructor would close without a
        // word.
        file.Close();
        diag::DebugLine(windows) << "marker written: 10 bytes at the start of "
                                 << kFinishMarkPath;
    } catch (const CFileException& failure) {
        // The marker is best effort: the run ends the same way whether or not it was written.
        diag::DebugLine(windows) << "marker " << FailedStep(failure.m_cause) << " "
                                 << kFinishMarkPath << " failed, Windows error "
                                 << static_cast<std::uint32_t>(failure.m_lOsError);
    }
}
