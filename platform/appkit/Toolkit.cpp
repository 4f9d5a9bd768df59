// Toolkit.cpp - GTK start-up and the flip between lower-left and top-left coordinates.
#include "appkit/Toolkit.h"

#include "carbon/DisplaySession.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/XKBlib.h>

#include <cmath>
#include <cstdio>

namespace appkit {

bool toolkitReady(int* argc, char*** argv) {
    static int state = 0; // 0 not tried, 1 ready, -1 no display
    if (state == 0) {
        // GDK's back end follows the platform's choice of the session, so windows live where hot keys and
        // the front window are found: Wayland in a sway or KWin session (layer shell needs it), X11 (XWayland
        // under other compositors) elsewhere. A host that opened its display already keeps it.
        bool hostDisplay = gdk_display_get_default() != nullptr;
        if (!hostDisplay)
            gdk_set_allowed_backends(carbon::displaySession() != carbon::DisplaySession::x11 ? "wayland,x11"
                                                                                             : "x11,wayland");
        state = gtk_init_check(argc, argv) ? 1 : -1;
        // GDK has the server report every change of the modifier keys, which would wake the process for
        // each Shift or Control pressed anywhere on the display (before every hot key, a modifier goes
        // down), only to note the new state. Layout changes are still reported; the modifiers held are
        // asked of the server when wanted (currentModifierFlags). A host's display is left as it is.
        GdkDisplay* display = state > 0 ? gdk_display_get_default() : nullptr;
        if (!hostDisplay && display && GDK_IS_X11_DISPLAY(display))
            XkbSelectEventDetails(GDK_DISPLAY_XDISPLAY(display), XkbUseCoreKbd, XkbStateNotify,
                                  XkbAllStateComponentsMask, XkbGroupStateMask);
        if (state < 0)
            std::fprintf(stderr, "AppKit: cannot open the display; windows and menus will not be shown\n");
    }
    return state > 0;
}

TopLeftRect toTopLeft(NSRect rect, double containerHeight) {
    double top = containerHeight - (rect.origin.y + rect.size.height);
    return TopLeftRect{int(std::lround(rect.origin.x)), int(std::lround(top)),
                       int(std::lround(rect.size.width)), int(std::lround(rect.size.height))};
}

NSRect fromTopLeft(double x, double y, double width, double height, double containerHeight) {
    return NSMakeRect(x, containerHeight - (y + height), width, height);
}

GdkMonitor* mainMonitor() {
    if (!toolkitReady())
        return nullptr;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return nullptr;
    if (GdkMonitor* primary = gdk_display_get_primary_monitor(display))
        return primary;
    return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

namespace {

// Where the main monitor lies on the desktop: its left edge and its lower edge, in GDK's terms.
void mainMonitorAnchor(double& left, double& bottom) {
    left = 0;
    bottom = 0;
    if (GdkMonitor* monitor = mainMonitor()) {
        GdkRectangle geometry;
        gdk_monitor_get_geometry(monitor, &geometry);
        left = geometry.x;
        bottom = geometry.y + geometry.height;
    }
}

} // namespace

TopLeftRect screenToDesktop(NSRect rect) {
    double left, bottom;
    mainMonitorAnchor(left, bottom);
    rect.origin.x += left;
    return toTopLeft(rect, bottom);
}

NSRect desktopToScreen(double x, double y, double width, double height) {
    double left, bottom;
    mainMonitorAnchor(left, bottom);
    return fromTopLeft(x - left, y, width, height, bottom);
}

NSPoint desktopPointToScreen(double x, double y) {
    return desktopToScreen(x, y, 0, 0).origin;
}

} // namespace appkit
