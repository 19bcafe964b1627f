// The contract tests' entry under Windows. Started with "--child-sleep" it is the child process
// the enumeration tests look for, and only lives kChildLifetimeMs: long enough to be seen by both
// snapshot methods even where starting it took a minute.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "contract/contract_world.h"

int main(int argc, char** argv) {
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--child-sleep") == 0) {
            Sleep(kChildLifetimeMs);
            return 0;
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
