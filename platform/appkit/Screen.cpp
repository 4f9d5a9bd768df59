// Screen.cpp - NSScreen over GDK monitors; the work area is the window manager's (_NET_WORKAREA).
#include <AppKit/NSScreen.h>

#include "appkit/Toolkit.h"

#include <gtk/gtk.h>

namespace {

// Index 0 is always the main monitor. Higher indices count the other GDK monitors in display
// order, skipping the main one. Example: with monitors [A, M, B] and M main, index 1 is A, 2 is B,
// and 3 is null.
GdkMonitor* monitorAt(int index) {
    GdkMonitor* main = appkit::mainMonitor();
    if (!main)
        return nullptr;
    if (index == 0)
        return main;
    GdkDisplay* display = gdk_display_get_default();
    int count = gdk_display_get_n_monitors(display);
    int seen = 0;
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (monitor == main)
            continue;
        if (++seen == index)
            return monitor;
    }
    return nullptr;
}

NSRect screenRect(const GdkRectangle& r) {
    // Converts a GDK desktop rectangle, in pixels, to screen coordinates through the toolkit's
    // mapping.
    return appkit::desktopToScreen(r.x, r.y, r.width, r.height);
}

} // namespace

NSRef<NSScreen> NSScreen::mainScreen() {
    if (!appkit::mainMonitor())
        return nullptr;
    return adoptNS(new NSScreen(0));
}

// Creates one NSScreen per GDK monitor with indices 0 to count-1. Through monitorAt the first of
// them is the main screen.
std::vector<NSRef<NSScreen>> NSScreen::screens() {
    std::vector<NSRef<NSScreen>> result;
    if (!appkit::mainMonitor())
        return result;
    int count = gdk_display_get_n_monitors(gdk_display_get_default());
    for (int i = 0; i < count; ++i)
        result.push_back(adoptNS(new NSScreen(i)));
    return result;
}

// Returns NSZeroRect when the monitor for this index no longer exists, for example after a monitor
// was unplugged.
NSRect NSScreen::frame() const {
    GdkMonitor* monitor = monitorAt(m_monitorIndex);
    if (!monitor)
        return NSZeroRect;
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    return screenRect(geometry);
}

NSRect NSScreen::visibleFrame() const {
    GdkMonitor* monitor = monitorAt(m_monitorIndex);
    if (!monitor)
        return NSZeroRect;
    GdkRectangle workArea;
    // GDK reports the work area per monitor, so space reserved by panels is left out of the
    // visible frame.
    gdk_monitor_get_workarea(monitor, &workArea);
    return screenRect(workArea);
}
