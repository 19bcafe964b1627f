// GoogleTest's own place for a platform's settings, found before its empty one: the Windows test
// programs build with the product's toolchain, whose thread model (win32) has no std::mutex or
// std::condition_variable, and GoogleTest's Notification, which its Windows threads wait on, is
// built from them. This one is a Windows event, set once and never reset.
#ifndef LAUNCH_TESTS_GTEST_PORT_H
#define LAUNCH_TESTS_GTEST_PORT_H

#include <windows.h>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
public:
    Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Notification() { CloseHandle(event_); }
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { SetEvent(event_); }
    void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

private:
    HANDLE event_;
};

}  // namespace internal
}  // namespace testing

#endif  // LAUNCH_TESTS_GTEST_PORT_H
