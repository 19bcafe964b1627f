// Ends the way a faulty program does: it prints a line, then writes through a null pointer, so
// that Windows ends it with an access violation (c0000005). What the tests' evidence must show.
#include <windows.h>

#include <cstdio>

namespace {

// Read at run time, so that the compiler cannot see that it is null and put a trap instead.
int* volatile nowhere = nullptr;

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    std::printf("about to crash\n");
    std::fflush(stdout);
    *nowhere = 1;
    return 0;
}
