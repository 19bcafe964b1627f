#pragma once

#include <string>

#include "platform/windows_api.h"

namespace framework {

// The application base class: a program derives from it, overrides InitInstance and lets
// RunApplication drive the one run.
class CWinApp {
public:
    CWinApp() = default;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    virtual ~CWinApp() = default;

    // The program's start-up; returning FALSE ends the program without a message loop, which is
    // the only ending this stand-in offers.
    virtual int InitInstance() = 0;

protected:
    // The Windows this run talks to; set before InitInstance is called.
    platform::WindowsApi& Windows() { return *windows_; }
    // The command line without the program's own name; set before InitInstance is called.
    const std::string& CommandLineTailText() const { return commandLineTail_; }

private:
    friend int RunApplication(CWinApp& application, platform::WindowsApi& windows);

    platform::WindowsApi* windows_ = nullptr;
    std::string commandLineTail_;
};

// The program's start-up and exit: adds "fail critical errors" and "no open-file error box" to
// the error mode, cuts the command-line tail, calls InitInstance once and returns the exit code,
// which is always 0.
int RunApplication(CWinApp& application, platform::WindowsApi& windows);

}  // namespace framework
