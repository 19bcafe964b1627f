// launchcheck's entry: the console program that proves the launcher on the machine it runs on.
#include <string>
#include <vector>

#include "check/launchcheck_app.h"
#include "platform/real_check_windows.h"

int main(int argc, char** argv) {
    platform::RealCheckWindows windows;
    return check::RunLaunchCheck(windows, std::vector<std::string>(argv + 1, argv + argc));
}
