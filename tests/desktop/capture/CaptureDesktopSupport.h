// CaptureDesktopSupport.h - key presses and clicks through XTest, widgets' places on screen, and run-loop
// waits.
#pragma once

#include <gtest/gtest.h> // before Xlib.h, whose None and Bool macros it cannot take

#include "appkit/ViewPeer.h"

#include <AppKit/NSView.h>
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFStringUTF8.h>

#include <gtk/gtk.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <XConnection.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace capturedesktop {

inline std::string utf8(CFStringRef string) {
    return CFStringToUTF8(string);
}

// Runs the main run loop until the condition holds; false after a deadline only a broken build reaches.
inline bool runUntil(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true);
    }
    return true;
}

// The test's own X connection, pressing keys and clicking as a person would.
class FakeInput {
  public:
    FakeInput() : m_display(XOpenDisplay(nullptr)) {}
    FakeInput(const FakeInput&) = delete;
    FakeInput& operator=(const FakeInput&) = delete;

    bool ready() const { return m_display.get() != nullptr; }

    // Holds the modifier keys (keysym names, "Super_L" ...) down, presses and releases the key, then
    // lets the modifiers go, in the reverse order.
    void press(const std::vector<std::string>& modifiers, const std::string& key) {
        std::vector<KeyCode> held;
        for (const auto& name : modifiers) {
            KeyCode code = keyCode(name);
            XTestFakeKeyEvent(m_display.get(), code, True, 0);
            held.push_back(code);
        }
        KeyCode code = keyCode(key);
        XTestFakeKeyEvent(m_display.get(), code, True, 0);
        XTestFakeKeyEvent(m_display.get(), code, False, 0);
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            XTestFakeKeyEvent(m_display.get(), *it, False, 0);
        XFlush(m_display.get());
    }

    void keyDown(const std::string& name) {
        XTestFakeKeyEvent(m_display.get(), keyCode(name), True, 0);
        XFlush(m_display.get());
    }
    void keyUp(const std::string& name) {
        XTestFakeKeyEvent(m_display.get(), keyCode(name), False, 0);
        XFlush(m_display.get());
    }

    // The pointer is moved first and the toolkit given its turn to see it arrive (enter and motion events),
    // as a hand would; a press that lands together with the move may be taken for a drag or lost.
    void click(int x, int y) {
        XTestFakeMotionEvent(m_display.get(), -1, x, y, 0);
        XSync(m_display.get(), False);
        for (int turn = 0; turn < 5; ++turn)
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, true);
        clickHere();
    }
    // A second click where the pointer is, as the second half of a double click.
    void clickHere() {
        XTestFakeButtonEvent(m_display.get(), 1, True, 0);
        XTestFakeButtonEvent(m_display.get(), 1, False, 0);
        XFlush(m_display.get());
    }

  private:
    KeyCode keyCode(const std::string& name) {
        KeyCode code = XKeysymToKeycode(m_display.get(), XStringToKeysym(name.c_str()));
        EXPECT_NE(code, 0) << "no key for " << name;
        return code;
    }

    testsupport::XConnection m_display;
};

// The middle of a widget of a view, or of a rectangle inside it, in root-window coordinates.
inline bool screenPoint(GtkWidget* widget, int& x, int& y, GdkRectangle inside = {0, 0, -1, -1}) {
    if (!widget || !gtk_widget_get_realized(widget))
        return false;
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    int left = 0;
    int top = 0;
    if (!gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &left, &top))
        return false;
    int originX = 0;
    int originY = 0;
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &originX, &originY);
    if (inside.width < 0) {
        inside.x = 0;
        inside.y = 0;
        inside.width = gtk_widget_get_allocated_width(widget);
        inside.height = gtk_widget_get_allocated_height(widget);
    }
    x = originX + left + inside.x + inside.width / 2;
    y = originY + top + inside.y + inside.height / 2;
    return true;
}

inline GtkWidget* widgetOf(NSView* view) {
    return view ? view->peer().widget : nullptr;
}

} // namespace capturedesktop
