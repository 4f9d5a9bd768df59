// AppKitTestSupport.h - runs the main run loop until a condition holds, and reads windows back from the X
// server.
#pragma once

#include <gtest/gtest.h> // before Xlib.h, whose None and Bool macros it cannot take

#include <AppKit/AppKit.h>

#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFStringUTF8.h>

#include <X11/Xlib.h>
#include <XConnection.h>

#include <chrono>
#include <functional>
#include <string>

namespace appkittest {

// The string as UTF-8, "" for null.
inline std::string utf8(CFStringRef string) {
    return CFStringToUTF8(string);
}

// Runs the default mode of the main run loop (toolkit events, sources, timers) until the condition
// holds; false when it has not after a generous deadline, which only a broken build reaches.
inline bool runUntil(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true);
    }
    return true;
}

// A connection of the test's own, to see windows as the X server has them.
class XServerView {
  public:
    XServerView() : m_display(XOpenDisplay(nullptr)) {}
    XServerView(const XServerView&) = delete;
    XServerView& operator=(const XServerView&) = delete;

    Display* display() const { return m_display.get(); }

    bool isViewable(unsigned long window) const {
        XWindowAttributes attributes{};
        return window && XGetWindowAttributes(m_display.get(), window, &attributes) &&
               attributes.map_state == IsViewable;
    }
    // The window's top left corner and size on the root window.
    bool rootGeometry(unsigned long window, int& x, int& y, int& width, int& height) const {
        XWindowAttributes attributes{};
        if (!window || !XGetWindowAttributes(m_display.get(), window, &attributes))
            return false;
        Window child = 0;
        XTranslateCoordinates(m_display.get(), window, DefaultRootWindow(m_display.get()), 0, 0, &x, &y,
                              &child);
        width = attributes.width;
        height = attributes.height;
        return true;
    }
    int screenHeight() const { return DisplayHeight(m_display.get(), DefaultScreen(m_display.get())); }

  private:
    testsupport::XConnection m_display;
};

} // namespace appkittest
