// FrontProcessTests.cpp - front process from the active window; fronting and hiding our own windows.
#include <gtest/gtest.h> // before Xlib, whose macros break Google Test's headers

#include "ChildProcess.h"

#include <Carbon/Processes.h>
#include <CoreFoundation/CFString.h>
#include <XvfbDisplay.h>

#include <X11/Xlib.h>
#include <XConnection.h>

#include <chrono>
#include <functional>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace {

using processtest::ChildProcess;
using testsupport::XvfbDisplay;

// A client of the test's own: it watches the root's properties (the active window) and owns a window.
class Observer {
  public:
    Observer() : m_display(XOpenDisplay(nullptr)) {
        if (m_display.get())
            XSelectInput(m_display.get(), DefaultRootWindow(m_display.get()), PropertyChangeMask);
    }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    Display* display() const { return m_display.get(); }

    // Re-checks the condition each time the server tells this client something; false only after a
    // generous deadline that a working build never reaches.
    bool waitFor(const std::function<bool()>& condition) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (true) {
            while (XPending(m_display.get()) > 0) {
                XEvent event;
                XNextEvent(m_display.get(), &event);
            }
            if (condition())
                return true;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd readable{ConnectionNumber(m_display.get()), POLLIN, 0};
            poll(&readable, 1, static_cast<int>(left.count()));
        }
    }

    Window createMappedWindow() {
        Window window = XCreateSimpleWindow(m_display.get(), DefaultRootWindow(m_display.get()), 10, 10, 200,
                                            100, 0, 0, 0);
        XSelectInput(m_display.get(), window, StructureNotifyMask | PropertyChangeMask);
        XStoreName(m_display.get(), window, "processes_tests window");
        XMapWindow(m_display.get(), window);
        XFlush(m_display.get());
        return window;
    }

    int mapState(Window window) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_display.get(), window, &attributes);
        return attributes.map_state;
    }

  private:
    testsupport::XConnection m_display;
};

// The front process's ID, or -1 when there is none.
pid_t frontPid() {
    ProcessSerialNumber psn{};
    if (GetFrontProcess(&psn) != noErr)
        return -1;
    pid_t pid = -1;
    return GetProcessPID(&psn, &pid) == noErr ? pid : -1;
}

class FrontProcessTest : public testing::Test {
  protected:
    void SetUp() override {
        KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::openbox);
        m_observer = std::make_unique<Observer>();
        ASSERT_NE(m_observer->display(), nullptr);
    }
    std::unique_ptr<Observer> m_observer;
};

TEST_F(FrontProcessTest, FollowsTheActiveWindowOfAnotherProcess) {
    // xev sets no _NET_WM_PID: the owner comes from the X server itself.
    ChildProcess xev({"xev", "-name", "front-test"});
    ASSERT_GT(xev.pid(), 0);
    ASSERT_TRUE(m_observer->waitFor([&] { return frontPid() == xev.pid(); })) << "front is " << frontPid();

    ProcessSerialNumber front{};
    ASSERT_EQ(GetFrontProcess(&front), noErr);
    CFStringRef name = nullptr;
    ASSERT_EQ(CopyProcessName(&front, &name), noErr);
    char text[64] = {};
    CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
    CFRelease(name);
    EXPECT_STREQ(text, "xev");

    // With its only window gone there is no active window, hence no front process. (The server may
    // still name the window for a moment after the process has been reaped.)
    xev.end();
    ASSERT_TRUE(m_observer->waitFor([&] { return GetFrontProcess(&front) == procNotFound; }));
    EXPECT_EQ(GetFrontProcess(nullptr), paramErr);
}

TEST_F(FrontProcessTest, SetFrontProcessAndShowHideOurOwnWindows) {
    Window window = m_observer->createMappedWindow();
    ASSERT_TRUE(m_observer->waitFor([&] { return frontPid() == getpid(); }));
    ChildProcess xev({"xev", "-name", "other"});
    ASSERT_TRUE(m_observer->waitFor([&] { return frontPid() == xev.pid(); }));

    const ProcessSerialNumber current{0, kCurrentProcess};
    ASSERT_EQ(SetFrontProcess(&current), noErr);
    ASSERT_TRUE(m_observer->waitFor([&] { return frontPid() == getpid(); }));

    ASSERT_EQ(ShowHideProcess(&current, false), noErr);
    ASSERT_TRUE(m_observer->waitFor([&] { return m_observer->mapState(window) == IsUnmapped; }));
    ASSERT_EQ(ShowHideProcess(&current, true), noErr);
    ASSERT_TRUE(m_observer->waitFor([&] { return m_observer->mapState(window) == IsViewable; }));

    ProcessSerialNumber other{};
    ASSERT_EQ(GetProcessForPID(xev.pid(), &other), noErr);
    EXPECT_EQ(ShowHideProcess(&other, false), unimpErr);
    const ProcessSerialNumber nobody{kProcessSerialNumberPIDTag, 0x7FFFFFF0};
    EXPECT_EQ(SetFrontProcess(&nobody), procNotFound);
    XDestroyWindow(m_observer->display(), window);
    XSync(m_observer->display(), False);
}

} // namespace
