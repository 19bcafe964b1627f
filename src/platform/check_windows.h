#pragma once

#include "platform/check_files.h"
#include "platform/check_processes.h"
#include "platform/check_session.h"

// The Windows services launchcheck uses, behind one interface, as the launcher's are: its logic
// (the self-test, the trace, the judging) never includes <windows.h>, and the tests drive it
// through a simulated Windows that the same contract holds to the real one.
namespace platform {

class CheckWindows : public ProcessServices, public FileServices, public SessionServices {};

}  // namespace platform
