// The program entry: the one application object and the Windows it runs on.
#include <windows.h>

#include "launch/app/launcher_app.h"
#include "platform/real_windows.h"

namespace {

CLauncherApp theApp;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    platform::RealWindows windows(instance);
    return framework::RunApplication(theApp, windows);
}
