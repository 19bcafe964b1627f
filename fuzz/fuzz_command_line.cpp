// The command-line tail and the switches, for any raw command line.
#include <cstring>

#include "launch/app/switches.h"
#include "launch/framework/command_line.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input = ReadFuzzInput(data, size);
    const std::string raw(input.text.c_str());  // the process's line ends at its first zero
    SimulatedWindows windows;
    windows.codePage = input.codePage;
    windows.commandLine = raw;
    // Where Windows keeps it: a scan past its terminating zero is caught.
    const char* line = windows.GetCommandLineA();

    const char* tail = framework::CommandLineTail(windows, line);

    // The tail is the end of the raw line and never begins with spacing.
    FUZZ_CHECK(tail >= line && tail <= line + raw.size());
    FUZZ_CHECK(std::strlen(tail) == raw.size() - static_cast<std::size_t>(tail - line));
    FUZZ_CHECK(*tail == '\0' || static_cast<unsigned char>(*tail) > ' ');

    g_bSilent = 1;
    g_bDebug = 0;
    const std::string tailText = tail;
    EvaluateSwitches(windows, tailText);
    FUZZ_CHECK(g_bSilent == 0 || g_bSilent == 1);
    FUZZ_CHECK(g_bDebug == 0 || g_bDebug == 1);
    if (input.codePage == SimulatedWindows::CodePage::Western1252) {
        // Without double-byte characters the search is a plain substring search.
        const bool silent = tailText.find("-s") != std::string::npos ||
                            tailText.find("-S") != std::string::npos;
        const bool debug = tailText.find("-dbg") != std::string::npos ||
                           tailText.find("-DBG") != std::string::npos;
        FUZZ_CHECK(g_bSilent == (silent ? 1 : 0));
        FUZZ_CHECK(g_bDebug == (debug ? 1 : 0));
    }
    return 0;
}
