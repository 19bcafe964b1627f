// The contract tests' entry under Windows. Started with "--child-sleep" it is the child process
// the enumeration tests look for, and only lives a few seconds.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv) {
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--child-sleep") == 0) {
            Sleep(3000);
            return 0;
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
