#include "marker/finish_mark.h"

#include "framework/file.h"

namespace {

constexpr char kFinishMark[10] = {'f', 'i', 'n', 'i', 's', 'h', ' ', '!', '!', '\0'};

}  // namespace

void WriteFinishMark(platform::WindowsApi& windows) {
    using framework::CFile;
    try {
        CFile file(windows, kFinishMarkPath,
                   CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite |
                       CFile::shareExclusive);
        file.Write(kFinishMark, sizeof kFinishMark);
        file.Close();
    } catch (const framework::CFileException&) {
        // The marker is best effort: the run ends the same way whether or not it was written.
    }
}
