// The program directory cut from any module path, in code pages 1252 and 932.
#include "launch/app/launcher_app.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input = ReadFuzzInput(data, size);
    SimulatedWindows windows;
    windows.codePage = input.codePage;
    windows.modulePath = input.text.c_str();
    windows.moduleNameUnterminated = (size & 2) != 0;

    const std::string directory = ProgramDirectory(windows);

    // What the 512-byte buffer held.
    const std::string path = windows.modulePath.substr(0, 511);
    FUZZ_CHECK(path.compare(0, directory.size(), directory) == 0);
    if (directory != path) {
        // Cut just after a backslash that is a character of its own, and no such backslash is
        // left in the file name.
        FUZZ_CHECK(!directory.empty() && directory.back() == '\\');
        FUZZ_CHECK(StartsCharacter(windows, path, directory.size() - 1));
        for (std::size_t at = directory.size(); at < path.size(); ++at) {
            FUZZ_CHECK(path[at] != '\\' || !StartsCharacter(windows, path, at));
        }
    }
    return 0;
}
