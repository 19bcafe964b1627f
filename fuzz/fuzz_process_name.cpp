// Upper-casing and the blocking test of any process name, in code pages 1252 and 932.
#include "fuzz_input.h"
#include "launch/framework/ansi_string.h"
#include "launch/procwatch/wait_for_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input = ReadFuzzInput(data, size);
    SimulatedWindows windows;
    windows.codePage = input.codePage;
    std::string name = input.text;

    const bool blocks = IsInstallerProcess(windows, name, ".TMP");

    FUZZ_CHECK(name.size() == input.text.size());
    const std::string tail = name.size() < 4 ? name : name.substr(name.size() - 4);
    FUZZ_CHECK(blocks == (tail == ".TMP" || name == "SETUP.EXE"));
    // Upper-casing again changes nothing, and no lower-case ASCII letter is left standing alone.
    std::string again = name;
    framework::MakeUpperAnsi(windows, again);
    FUZZ_CHECK(again == name);
    for (std::size_t at = 0; at < name.size(); ++at) {
        if (name[at] >= 'a' && name[at] <= 'z') FUZZ_CHECK(!StartsCharacter(windows, name, at));
    }
    return 0;
}
