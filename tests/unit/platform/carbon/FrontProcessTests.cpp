// FrontProcessTests.cpp - front process from the active window; fronting and hiding our own windows.
#include <gtest/gtest.h> // before Xlib, whose macros break Google Test's headers

#include "ChildProcess.h"
#include "HotKeyTestSupport.h"

#include <Carbon/CarbonEvents.h>
#include <Carbon/Processes.h>
#include <CoreFoundation/CFString.h>
#include <XvfbDisplay.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <XConnection.h>

#include <chrono>
#include <functional>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <string>
#include <unistd.h>
#include <vector>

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

    // The window manager's _NET_ACTIVE_WINDOW, or None.
    Window activeWindow() {
        Atom property = XInternAtom(m_display.get(), "_NET_ACTIVE_WINDOW", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window active = None;
        if (XGetWindowProperty(m_display.get(), DefaultRootWindow(m_display.get()), property, 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data && count == 1)
            active = *reinterpret_cast<Window*>(data);
        if (data)
            XFree(data);
        return active;
    }

    // The active window's title, or "" when there is none.
    std::string activeWindowName() {
        Window active = activeWindow();
        if (active == None)
            return "";
        // The window may be gone by the time it is asked for its name.
        XSync(m_display.get(), False);
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        char* name = nullptr;
        Status fetched = XFetchName(m_display.get(), active, &name);
        XSync(m_display.get(), False);
        XSetErrorHandler(previous);
        if (!fetched || !name)
            return "";
        std::string text = name;
        XFree(name);
        return text;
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

// A hot key's handler names the front process at every press, and while the same window stays the
// active one the name found at the first press stands. A process that replaces its program (exec) loses
// its X connection and its window with it: the press after names the new program.
TEST_F(FrontProcessTest, AHotKeyNamesTheProgramTheFrontProcessBecame) {
    std::vector<std::string> names;
    auto nameFront = [](EventHandlerCallRef, EventRef, void* names) -> OSStatus {
        ProcessSerialNumber front{};
        CFStringRef name = nullptr;
        std::string text = "(none)";
        if (GetFrontProcess(&front) == noErr && CopyProcessName(&front, &name) == noErr) {
            char buffer[128] = {};
            CFStringGetCString(name, buffer, sizeof buffer, kCFStringEncodingUTF8);
            CFRelease(name);
            text = buffer;
        }
        static_cast<std::vector<std::string>*>(names)->push_back(text);
        return noErr;
    };
    const EventTypeSpec pressed{kEventClassKeyboard, kEventHotKeyPressed};
    EventHandlerRef handler = nullptr;
    ASSERT_EQ(InstallApplicationEventHandler(NewEventHandlerUPP(nameFront), 1, &pressed, &names, &handler),
              noErr);
    hotkeytest::ScopedHotKey hotKey;
    ASSERT_EQ(
        RegisterEventHotKey(kVK_F8, controlKey, {'QwFp', 1}, GetApplicationEventTarget(), 0, &hotKey.ref),
        noErr);
    hotkeytest::OtherClient keyboard;
    auto press = [&] {
        size_t before = names.size();
        keyboard.key(hotkeytest::kXControlL, true);
        keyboard.key(hotkeytest::kXF8, true);
        usleep(100 * 1000); // held as a hand holds it
        keyboard.key(hotkeytest::kXF8, false);
        keyboard.key(hotkeytest::kXControlL, false);
        return hotkeytest::runUntil([&] { return names.size() > before; });
    };

    ChildProcess front({EXEC_AFTER_WINDOW_PATH, "before the exec", "xev", "-name", "after the exec"});
    ASSERT_GT(front.pid(), 0);
    ASSERT_TRUE(m_observer->waitFor([&] { return frontPid() == front.pid(); }));
    ASSERT_TRUE(press());
    ASSERT_TRUE(press());
    EXPECT_EQ(names[0], "processes_exec_after_window");
    EXPECT_EQ(names[1], "processes_exec_after_window");

    // Same process, another program, its window made active (the window manager does not give the focus
    // by itself to a window that comes after the user typed elsewhere: asked as a pager asks). The new
    // client may be given the old one's resource numbers, so the window is told by its name.
    kill(front.pid(), SIGUSR1);
    ProcessSerialNumber psn{};
    ASSERT_EQ(GetProcessForPID(front.pid(), &psn), noErr);
    ASSERT_TRUE(m_observer->waitFor([&] {
        if (m_observer->activeWindowName() == "after the exec" && frontPid() == front.pid())
            return true;
        SetFrontProcess(&psn);
        return false;
    })) << "active: "
        << m_observer->activeWindowName();
    ASSERT_TRUE(press());
    EXPECT_EQ(names[2], "xev");
    RemoveEventHandler(handler);
}

} // namespace
